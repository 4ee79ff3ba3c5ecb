#pragma once
// How database values travel in JSON, the same for every engine: NULL → null; integers within
// ±(2^53−1) → numbers, larger → decimal text; decimals → a number when it round-trips exactly through a
// double, else text; NaN/∞ → text; binary → "0x" + upper-case hex; everything else → its text.
#include "common/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

Json encode_integer(std::int64_t value);
Json encode_unsigned(std::uint64_t value);
Json encode_integer_text(std::string_view text);  // an integer the engine sent as text
Json encode_decimal_text(std::string_view text);
Json encode_double(double value);
Json encode_binary(std::string_view bytes);

// Result column names made unique: a repeated name becomes name_2, name_3, …
std::vector<std::string> unique_names(const std::vector<std::string>& names);

}  // namespace zorva
