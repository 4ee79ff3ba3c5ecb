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

namespace {

TEST(JsonText, StringsAreValidJsonWhateverTheBytes) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nnext\ttab\x01", "\"line\\nnext\\ttab\\u0001\""},
      {"😀 é", "\"😀 é\""},
      {"A\xFF"
       "B",
       "\"A\xEF\xBF\xBD"
       "B\""},                                                       // not UTF-8 at all
      {"\x80", "\"\xEF\xBF\xBD\""},                                  // lone continuation byte
      {"\xE0\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong form
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate half
      {"\xF0\x9F", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // cut short
  };
  for (const auto& c : cases) {
    std::string out;
    json_text::append_string(out, c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(Json::accept(out)) << out;
  }
}

TEST(JsonText, RowsMatchTheValueRules) {
  json_text::RowsWriter writer({"id", "id_2", "amount", "raw"});
  writer.begin_row();
  json_text::append_integer(writer.value(0), 9007199254740993LL);
  json_text::append_integer_text(writer.value(1), "-7");
  json_text::append_decimal_text(writer.value(2), "0012.50");
  json_text::append_binary(writer.value(3), std::string("\x01\xAB", 2));
  writer.end_row();
  const Json rows = Json::parse(writer.finish());
  EXPECT_EQ(rows, Json::array({{{"id", "9007199254740993"}, {"id_2", -7}, {"amount", 12.5}, {"raw", "0x01AB"}}}));
  EXPECT_EQ(writer.count(), 1);
}

}  // namespace
