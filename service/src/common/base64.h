#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding).
#include <optional>
#include <string>
#include <string_view>

namespace zorva {

std::string base64_encode(std::string_view bytes);
enum class Base64Form {
  Lenient,  // standard or URL-safe alphabet, padding optional
  Strict,   // standard alphabet, whole 4-symbol groups, at most two padding symbols at the end
};
// Line breaks and blanks are skipped in both forms; nullopt for anything else.
std::optional<std::string> decode_base64(std::string_view text, Base64Form form = Base64Form::Lenient);

}  // namespace zorva
