// The service's one UTF-8 check and one Base64 coder, seen through each reader and writer that uses
// them: every one must take the same bytes as text, so a value that one path keeps is not mangled by
// another.
#include "common/base64.h"
#include "common/utf8.h"
#include "db/value.h"
#include "jobs/import_readers.h"
#include "jobs/table_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorva;

TEST(TextChecks, EveryReaderAgreesOnWhatIsUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string imported;  // read from a file: not UTF-8 means Windows-1252
    std::string in_xlsx;   // characters XML 1.0 does not allow are dropped
    std::string in_json;   // malformed sequences become U+FFFD
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"letters and emoji",
       "\xC3\xB1"
       "and\xC3\xBA \xF0\x9F\xA6\x86",
       true,
       "\xC3\xB1"
       "and\xC3\xBA \xF0\x9F\xA6\x86",
       "\xC3\xB1"
       "and\xC3\xBA \xF0\x9F\xA6\x86",
       "\"\xC3\xB1"
       "and\xC3\xBA \xF0\x9F\xA6\x86\""},
      {"a control character",
       "a\x01"
       "b",
       true,
       "a\x01"
       "b",
       "ab", "\"a\\u0001b\""},
      {"U+FFFE", "x\xEF\xBF\xBE", true, "x\xEF\xBF\xBE", "x", "\"x\xEF\xBF\xBE\""},
      {"Latin-1", "caf\xE9", false, "caf\xC3\xA9", "caf", "\"caf" + fffd + "\""},
      {"a UTF-16 surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "",
       "\"" + fffd + fffd + fffd + "\""},
      {"an overlong slash", "\xC0\xAF", false, "\xC3\x80\xC2\xAF", "", "\"" + fffd + fffd + "\""},
      {"a cut four-byte sequence", "\xF0\x9F\xA6", false, "\xC3\xB0\xC5\xB8\xC2\xA6", "",
       "\"" + fffd + fffd + fffd + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(importing::as_utf8(c.bytes), c.imported);
    EXPECT_EQ(exporting::valid_utf8_xml_text(c.bytes), c.in_xlsx);
    std::string json;
    json_text::append_text_value(json, ValueKind::Text, c.bytes);
    EXPECT_EQ(json, c.in_json);
  }
}

TEST(TextChecks, Base64RoundTripsEveryLengthAndByte) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {std::string("\0\xFF", 2), "AP8="},
      {"\xFB\xFF", "+/8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(decode_base64(c.text, Base64Form::Strict), c.bytes);
  }
  std::string all;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (std::size_t length = 0; length < 12; ++length) {
    const std::string bytes = all.substr(all.size() - length - 700);
    EXPECT_EQ(decode_base64(base64_encode(bytes), Base64Form::Strict), bytes) << bytes.size();
  }
}
