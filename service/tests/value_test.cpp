// Row values in JSON: the grid shows exactly what the database holds, so big numbers and decimals
// that a double would change travel as text.
#include "db/value.h"

#include <gtest/gtest.h>

using namespace zorva;

namespace {

TEST(ValueEncoding, Integers) {
  EXPECT_EQ(encode_integer(42), Json(42));
  EXPECT_EQ(encode_integer(9007199254740991LL), Json(9007199254740991LL));
  EXPECT_EQ(encode_integer(9007199254740992LL), Json("9007199254740992"));
  EXPECT_EQ(encode_integer(-9007199254740992LL), Json("-9007199254740992"));
  EXPECT_EQ(encode_unsigned(18446744073709551615ULL), Json("18446744073709551615"));
  EXPECT_EQ(encode_integer_text("-12"), Json(-12));
  EXPECT_EQ(encode_integer_text("18446744073709551615"), Json("18446744073709551615"));
}

struct DecimalCase {
  std::string text;
  Json expected;
};

TEST(ValueEncoding, DecimalsBecomeNumbersOnlyWhenExact) {
  const std::vector<DecimalCase> cases = {
      {"12.50", Json(12.5)},
      {"0.10", Json(0.1)},
      {"-0.00", Json(0.0)},
      {"1234567.89", Json(1234567.89)},
      {"12345678901234567890.12", Json("12345678901234567890.12")},
      {"0.30000000000000000001", Json("0.30000000000000000001")},
      {"99999999999999999999", Json("99999999999999999999")},
      {"abc", Json("abc")},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_decimal_text(c.text), c.expected) << c.text;
}

TEST(ValueEncoding, FloatsBinaryAndNames) {
  EXPECT_EQ(encode_double(1.5), Json(1.5));
  EXPECT_EQ(encode_double(std::numeric_limits<double>::quiet_NaN()), Json("NaN"));
  EXPECT_EQ(encode_double(-std::numeric_limits<double>::infinity()), Json("-Infinity"));
  EXPECT_EQ(encode_binary(std::string("\x00\xff\x10", 3)), Json("0x00FF10"));
  EXPECT_EQ(encode_binary(""), Json("0x"));
  EXPECT_EQ(unique_names({"id", "name", "id", "id"}), (std::vector<std::string>{"id", "name", "id_2", "id_3"}));
  // A real column already called id_2 keeps its name; the repeat takes the next free one.
  EXPECT_EQ(unique_names({"id", "id", "id_2"}), (std::vector<std::string>{"id", "id_3", "id_2"}));
}

}  // namespace
