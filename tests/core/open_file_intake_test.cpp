#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <thread>

#include "core/intake/open_file_intake.h"
#include "temp_dir.h"

using namespace zorva;
using zorva::testing::TempDir;

TEST(OpenFileIntake, FindsTheFirstExistingSqlArgument) {
  TempDir t;
  const auto report = t.write("Report.SQL", "select 1;");
  const auto b = t.write("b.sql", "b");
  const auto c = t.write("c.sql", "c");
  t.write("notes.sql.bak", "x");
  t.write(".sql", "x");
  std::filesystem::create_directory(t.path("x.sql"));
  const auto self = t.write("studio.sql", "");  // the program path itself may match

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"upper-case extension", {"/usr/bin/zorvasql-studio", report}, report},
      {"no match for .bak", {"prog", t.path("notes.sql.bak")}, std::nullopt},
      {"whole name .sql has no extension", {"prog", t.path(".sql")}, std::nullopt},
      {"two files: the first", {"prog", b, c}, b},
      {"missing a.sql skipped", {"prog", t.path("a.sql"), b}, b},
      {"a folder counts", {"prog", t.path("x.sql"), b}, t.path("x.sql")},
      {"argv[0] itself", {self, b}, self},
      {"nothing", {"prog", "--flag"}, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(find_sql_argument(k.args), k.found) << k.what;
}

TEST(OpenFileIntake, RelativeArgumentsAreTestedAgainstTheCurrentFolder) {
  TempDir t;
  t.write("rel.sql", "x");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(t.path());
  const auto found = find_sql_argument({"prog", "rel.sql"});
  std::filesystem::current_path(old);
  EXPECT_EQ(found, std::optional<std::string>("rel.sql"));  // kept as given, not made absolute
  EXPECT_EQ(find_sql_argument({"prog", "rel.sql"}), std::nullopt);
}

TEST(OpenFileIntake, ReadsStrictUtf8Unchanged) {
  TempDir t;
  struct Case {
    const char* name;
    std::string bytes;
    bool payload;
  };
  const Case cases[] = {
      {"bom.sql", "\xEF\xBB\xBFSELECT 1;\r\nSELECT 2;\r\n", true},
      {"empty.sql", "", true},
      {"latin1.sql", "SELECT 'caf\xE9';", false},
  };
  for (const auto& c : cases) {
    const auto p = t.write(c.name, c.bytes);
    const auto r = read_open_file(p);
    ASSERT_EQ(r.has_value(), c.payload) << c.name;
    if (r) {
      EXPECT_EQ(r->path, p);
      EXPECT_EQ(r->content, c.bytes);
      EXPECT_EQ(r->to_json().dump(), nlohmann::ordered_json({{"path", p}, {"content", c.bytes}}).dump());
    }
  }
  std::filesystem::create_directory(t.path("dir.sql"));
  EXPECT_FALSE(read_open_file(t.path("dir.sql")));
  EXPECT_FALSE(read_open_file(t.path("missing.sql")));
}

TEST(OpenFileIntake, PendingFileIsTakenOnce) {
  PendingOpenFile pending;
  EXPECT_FALSE(pending.take());
  pending.store(OpenFilePayload{"a.sql", "x"});
  const auto first = pending.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, "a.sql");
  EXPECT_FALSE(pending.take());
}
