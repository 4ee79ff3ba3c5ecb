#include <gtest/gtest.h>

#include "core/path_text.h"
#include "core/utf8.h"

using namespace zorva;

TEST(PathRules, ExtensionOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* ext;  // nullptr = none
  };
  const Case cases[] = {
      {"Report.SQL", "SQL"}, {"/a/b/q.sql", "sql"}, {"notes.sql.bak", "bak"}, {".sql", nullptr},  {"a/.sql", nullptr},
      {"..", nullptr},       {"..sql", "sql"},      {"dir.sql/", "sql"},      {"a.b/c", nullptr}, {"x.", ""},
      {"", nullptr},         {"/", nullptr},
  };
  for (const auto& c : cases) {
    const auto e = file_extension(c.path);
    if (!c.ext) {
      EXPECT_FALSE(e.has_value()) << c.path;
    } else {
      ASSERT_TRUE(e.has_value()) << c.path;
      EXPECT_EQ(*e, c.ext) << c.path;
    }
  }
}

TEST(PathRules, SaveDialogFilterComesFromTheWholeName) {
  struct Case {
    const char* name;
    const char* filter;
  };
  const Case cases[] = {
      {"report.tar.gz", "gz"}, {"README", nullptr}, {"notes.", nullptr}, {".env", "env"},
      {"export.csv", "csv"},   {"", nullptr},       {"a.b/c", "b/c"},
  };
  for (const auto& c : cases) {
    const auto f = save_filter_extension(c.name);
    if (!c.filter) {
      EXPECT_FALSE(f.has_value()) << c.name;
    } else {
      ASSERT_TRUE(f.has_value()) << c.name;
      EXPECT_EQ(*f, c.filter) << c.name;
    }
  }
}

TEST(Utf8, StrictValidationAndLossyConversion) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xEF\xBB\xBFSELECT 1;\r\n", true, "\xEF\xBB\xBFSELECT 1;\r\n"},
      {"caf\xC3\xA9 \xF0\x9F\x90\xAC", true, "caf\xC3\xA9 \xF0\x9F\x90\xAC"},
      {"a\xFFz", false, "a\xEF\xBF\xBDz"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"cut \xE2\x82", false, "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8::lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(PathRules, DialogPatternsIgnoreLetterCase) {
  EXPECT_EQ(case_insensitive_glob("sql"), "*.[sS][qQ][lL]");
  EXPECT_EQ(case_insensitive_glob("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(case_insensitive_glob("m4?"), "*.[mM]4[?]");
  EXPECT_EQ(case_insensitive_glob(""), "*.");
}
