// Script files run from disk: the text decoded and cut into statements a block at a time (every block size
// over scripts whose quotes, comments, DELIMITER lines, dollar-quoted bodies and characters cross the
// blocks' edges gives the statements of the whole text), and through the real service on each engine, the
// script sent as an upload or named by its path, stopped midway, and refused when the file is not one.
#include "jobs/import_readers.h"
#include "sql/lexer.h"
#include "support_engines.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

using namespace zorva;
using namespace zorva::test;
using namespace std::chrono_literals;
using sql::Dialect;

namespace {

// UTF-8 text in another encoding, through the C library's own converter.
std::string encode(const std::string& utf8, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* o = out.data();
  size_t out_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<size_t>(-1)) << encoding;
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

struct Cut {
  std::vector<std::string> statements;
  std::string error;
};

// `bytes` fed `block` bytes at a time through the decoder and the splitter, as the job reads a file.
Cut cut_in_blocks(const std::string& bytes, const std::string& encoding, Dialect dialect, size_t block,
                  size_t look_every) {
  Cut out;
  try {
    importing::TextDecoder decoder(encoding);
    sql::ScriptSplitter splitter(dialect, look_every);
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += block) {
      text.clear();
      decoder.feed(std::string_view(bytes).substr(at, block), text);
      splitter.feed(text);
      for (auto& s : splitter.take()) out.statements.push_back(std::move(s));
    }
    text.clear();
    decoder.finish(text);
    splitter.feed(text);
    splitter.finish();
    for (auto& s : splitter.take()) out.statements.push_back(std::move(s));
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

Cut cut_whole(const std::string& text, Dialect dialect) {
  Cut out;
  try {
    out.statements = sql::split_script(text, dialect);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

const std::string kMysqlScript =
    "-- a dump; its header\n"
    "/*!40101 SET NAMES utf8mb4 */;\n"
    "CREATE TABLE t (id INT, v TEXT);\n"
    "INSERT INTO t VALUES (1, 'a;b'), (2, \"c;\\\"d\"), (3, 'it\\'s; é😀');\n"
    "# a hash comment; here\n"
    "INSERT INTO t VALUES (4, 'x'); /* a block; comment */ INSERT INTO t VALUES (5, '--;');\n"
    "DELIMITER //\n"
    "CREATE PROCEDURE p()\n"
    "BEGIN\n"
    "  SELECT 'in;body //';\n"
    "  IF 1 THEN SELECT 2; END IF;\n"
    "END//\n"
    "DELIMITER $$\n"
    "CREATE FUNCTION f() RETURNS INT BEGIN RETURN 1; END$$\n"
    "  DELIMITER ;\n"
    "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.v = CONCAT(NEW.v, ';'); END;\n"
    "SELECT 1; DELIMITER is not a command here;\n"
    "SELECT `a;b` FROM t -- no delimiter at the end";

const std::string kPostgresScript =
    "CREATE TABLE t (id int, v text);\n"
    "CREATE FUNCTION f() RETURNS trigger AS $$\n"
    "BEGIN\n"
    "  NEW.v := NEW.v || ';';\n"
    "  RETURN NEW;\n"
    "END;\n"
    "$$ LANGUAGE plpgsql;\n"
    "DO $body$ BEGIN PERFORM 1; PERFORM '$$;'; END $body$;\n"
    "INSERT INTO t VALUES (1, E'it\\'s; ok'), (2, 'a'';b'), (3, 'ü€😀;');\n"
    "/* outer /* inner; */ still; */ SELECT \"odd;name\" FROM t;\n"
    "-- trailing; comment\n"
    "SELECT $1, 2 - -1;\n"
    "SELECT 1";

const std::string kSqliteScript =
    "CREATE TABLE [a;b] (id INTEGER, v TEXT);\n"
    "CREATE TRIGGER tr AFTER INSERT ON [a;b] BEGIN\n"
    "  INSERT INTO log VALUES ('x;y');\n"
    "  UPDATE [a;b] SET v = CASE WHEN v = ';' THEN 'semi' ELSE v END WHERE id = new.id;\n"
    "END;\n"
    "INSERT INTO [a;b] VALUES (1, 'é;😀'), (2, \"dq;\");\n"
    "-- c;\n"
    "SELECT 1; /* ; */ SELECT 2;;\n"
    "SELECT 3 -- the end";

// Text that GBK, Windows-1252 and UTF-16 all hold.
const std::string kGbkScript =
    "INSERT INTO t VALUES ('中文;测试'), ('汉字');\n-- 注释; 注释\nSELECT '表;格' AS `列`;\n";
const std::string kLatinScript = "INSERT INTO t VALUES ('café; crème'), ('€;');\n# élan;\nSELECT 'ü';\n";

}  // namespace

TEST(ScriptStream, EveryBlockSizeCutsTheStatementsOfTheWholeText) {
  struct Case {
    const char* name;
    std::string text;      // the script as UTF-8
    std::string bytes;     // the file's bytes
    std::string encoding;  // as the user chose it
    Dialect dialect;
    size_t statements;  // how many the whole text holds
  };
  const std::vector<Case> cases = {
      {"MariaDB: quotes, comments, DELIMITER // and $$", kMysqlScript, kMysqlScript, "utf-8", Dialect::MySQL, 11},
      {"PostgreSQL: $$ and $tag$ bodies, nested comments", kPostgresScript, kPostgresScript, "utf-8",
       Dialect::PostgreSQL, 7},
      {"SQLite: a trigger's BEGIN … END, [names]", kSqliteScript, kSqliteScript, "utf-8", Dialect::SQLite, 6},
      {"UTF-8 with a byte-order mark", kSqliteScript, "\xEF\xBB\xBF" + kSqliteScript, "utf-8", Dialect::SQLite, 6},
      {"GBK", kGbkScript, encode(kGbkScript, "GBK"), "gbk", Dialect::MySQL, 2},
      {"latin1 read as Windows-1252", kLatinScript, encode(kLatinScript, "WINDOWS-1252"), "latin1", Dialect::MySQL, 2},
      {"UTF-16 without a mark", kGbkScript, encode(kGbkScript, "UTF-16LE"), "utf16", Dialect::MySQL, 2},
      {"UTF-16 big-endian by its mark, whatever was chosen", kGbkScript, "\xFE\xFF" + encode(kGbkScript, "UTF-16BE"),
       "utf-8", Dialect::MySQL, 2},
      {"a DELIMITER line without a delimiter", "SELECT 1;\nDELIMITER \nSELECT 2;", "SELECT 1;\nDELIMITER \nSELECT 2;",
       "utf-8", Dialect::MySQL, 0},
  };
  for (const auto& c : cases) {
    const Cut whole = cut_whole(c.text, c.dialect);
    EXPECT_EQ(whole.statements.size(), c.statements) << c.name << ": " << whole.error;
    for (size_t block = 1; block <= c.bytes.size(); ++block) {
      for (size_t look_every : {size_t{0}, size_t{5}}) {
        const Cut pieces = cut_in_blocks(c.bytes, c.encoding, c.dialect, block, look_every);
        // A bad line is found only when the reading reaches it: the statements before it are cut by then.
        if (whole.error.empty()) {
          EXPECT_EQ(pieces.statements, whole.statements)
              << c.name << ", blocks of " << block << ", look every " << look_every;
        }
        EXPECT_EQ(pieces.error, whole.error) << c.name << ", blocks of " << block;
        if (pieces.statements != whole.statements || pieces.error != whole.error) break;
      }
    }
  }
  // What the whole-text cut itself keeps together.
  const auto mysql = sql::split_script(kMysqlScript, Dialect::MySQL);
  EXPECT_EQ(mysql[5], "CREATE PROCEDURE p()\nBEGIN\n  SELECT 'in;body //';\n  IF 1 THEN SELECT 2; END IF;\nEND");
  EXPECT_EQ(mysql[6], "CREATE FUNCTION f() RETURNS INT BEGIN RETURN 1; END");
  EXPECT_EQ(mysql[9], "DELIMITER is not a command here");
  const auto pg = sql::split_script(kPostgresScript, Dialect::PostgreSQL);
  EXPECT_EQ(pg[2], "DO $body$ BEGIN PERFORM 1; PERFORM '$$;'; END $body$");
  const auto lite = sql::split_script(kSqliteScript, Dialect::SQLite);
  EXPECT_EQ(lite[1].substr(lite[1].size() - 4), "\nEND");
}

TEST(ScriptStream, TheDecoderMarksWhatItCannotReadAndRefusesUnknownEncodings) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string encoding;
    std::string text;
    size_t replaced;
  };
  const std::vector<Case> cases = {
      {"a stray byte in UTF-8",
       "a\xFF"
       "b",
       "utf-8",
       "a\xEF\xBF\xBD"
       "b",
       1},
      {"UTF-8 cut short at the end", "a\xE2\x82", "utf-8", "a\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"an odd byte at the end of UTF-16", std::string("a\0b", 3), "ucs2", "a\xEF\xBF\xBD", 1},
      {"the five bytes Windows-1252 leaves out", "\x81x", "latin1", "\xC2\x81x", 0},
      {"a file shorter than a byte-order mark", "a", "utf16", "\xEF\xBF\xBD", 1},
  };
  for (const auto& c : cases) {
    for (size_t block = 1; block <= c.bytes.size(); ++block) {
      importing::TextDecoder decoder(c.encoding);
      std::string text;
      for (size_t at = 0; at < c.bytes.size(); at += block) decoder.feed(c.bytes.substr(at, block), text);
      decoder.finish(text);
      EXPECT_EQ(text, c.text) << c.name << ", blocks of " << block;
      EXPECT_EQ(decoder.replaced(), c.replaced) << c.name << ", blocks of " << block;
    }
  }
  EXPECT_THROW(importing::TextDecoder("ebcdic"), importing::ImportError);
}

// ---- through the service ----

namespace {

// A script in the engine's own form: a table, a trigger whose body holds ';' (inside DELIMITER // on
// MariaDB, a $$ body on PostgreSQL, BEGIN … END on SQLite) and `rows` inserts whose text holds ';',
// quotes and multi-byte characters; long enough to span many of the reader's blocks.
std::string script_for(const Engine& engine, int rows) {
  std::string s = engine.trigger_sql;
  for (int i = 1; i <= rows; ++i)
    s += "INSERT INTO items VALUES (" + std::to_string(i) + ", 'row ''" + std::to_string(i) +
         "''; é😀 /* not a comment */');\n";
  return s;
}

}  // namespace

class ScriptFileRun : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << GetParam().unavailable;
  }
  std::string upload(const std::string& bytes) {
    Json reply = http_request(service_.port(), "POST", "/api/uploads", bytes).json();
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return reply.value("uploadId", "");
  }
  Json start(const Scratch& db, const Json& file, const Json& options = Json::object()) {
    Json body = {{"connection", db.profile()}, {"database", db.database()}, {"options", options}};
    body.update(file);
    return service_.post("/api/jobs/execute-sql", body).json();
  }
  bool no_uploads_left() {
    return eventually([&] { return uploads_in(tmp_.path()).empty(); });
  }
  TempDir dir_, tmp_;
  Service service_{{{"TMPDIR", tmp_.path().string()}, {"ZORVA_SECRET_STORE", "file"}}};
};

TEST_P(ScriptFileRun, AScriptSentAsAnUploadOrNamedByItsPathRunsWhole) {
  const int rows = 3000;
  const std::string script = script_for(GetParam(), rows);
  for (const std::string way : {"upload", "path"}) {
    Scratch db(GetParam(), "zsf");
    Json file;
    const auto path = dir_.path() / "script.sql";
    if (way == "upload") {
      file = {{"uploadId", upload(script)}};
    } else {
      write_file(path, script);
      file = {{"filePath", path.string()}};
    }
    Json started = start(db, file, {{"continueOnError", false}});
    ASSERT_EQ(started.value("success", false), true) << way << started.dump();
    Json job = wait_for_job(service_, started["jobId"]);
    ASSERT_EQ(job["status"], "completed") << way << ": " << joined_lines(job["logs"]);
    EXPECT_EQ(job["errorsCount"], 0) << way;
    const int statements = rows + GetParam().trigger_statements;
    EXPECT_EQ(job["queries"], statements) << way;
    EXPECT_EQ(job["processed"], statements) << way;
    EXPECT_EQ(job["bytesRead"], static_cast<std::int64_t>(script.size())) << way;
    EXPECT_EQ(job["bytesTotal"], static_cast<std::int64_t>(script.size())) << way;
    EXPECT_EQ(db.native("SELECT COUNT(*) FROM items"), (Rows{{std::to_string(rows)}})) << way;
    EXPECT_EQ(db.native("SELECT COUNT(*) FROM audit"), (Rows{{std::to_string(rows)}})) << way;
    EXPECT_EQ(db.native("SELECT v FROM items WHERE id = 42"), (Rows{{"row '42'; é😀 /* not a comment */"}})) << way;
    EXPECT_TRUE(no_uploads_left()) << way;
    if (way == "path") {
      EXPECT_TRUE(std::filesystem::exists(path)) << "the user's own file stays";
    }
  }
}

TEST_P(ScriptFileRun, AFailedRunRollsBackAndLeavesNoUpload) {
  Scratch db(GetParam(), "zsf");
  const std::string script =
      script_for(GetParam(), 50) + "INSERT INTO nowhere VALUES (1);\n" + "INSERT INTO items VALUES (999, 'after');\n";
  Json started = start(db, {{"uploadId", upload(script)}}, {{"continueOnError", false}, {"setAutocommitZero", true}});
  ASSERT_EQ(started.value("success", false), true) << started.dump();
  Json job = wait_for_job(service_, started["jobId"]);
  EXPECT_EQ(job["status"], "failed") << joined_lines(job["logs"]);
  EXPECT_NE(joined_lines(job["logs"]).find("Rolled back"), std::string::npos) << joined_lines(job["logs"]);
  // Where CREATE commits by itself (MariaDB) the table stays, empty; elsewhere the table is undone too.
  const std::string items = Engine::fill(GetParam().table_count_sql, {{"table", "items"}});
  EXPECT_EQ(db.native(items), (Rows{{GetParam().ddl_commits ? "1" : "0"}}));
  if (GetParam().ddl_commits) {
    EXPECT_EQ(db.native("SELECT COUNT(*) FROM items"), (Rows{{"0"}}));
  }
  EXPECT_TRUE(no_uploads_left());
}

INSTANTIATE_TEST_SUITE_P(Engines, ScriptFileRun, ::testing::ValuesIn(engines()), engine_name);

class ScriptFileSqlite : public ::testing::Test {
 protected:
  Json profile() { return {{"type", "sqlite"}, {"filePath", db_.string()}, {"name", "t"}}; }
  Json start(const Json& file, const Json& options = Json::object()) {
    Json body = {{"connection", profile()}, {"database", "main"}, {"options", options}};
    body.update(file);
    return service_.post("/api/jobs/execute-sql", body).json();
  }
  std::string upload(const std::string& bytes) {
    return http_request(service_.port(), "POST", "/api/uploads", bytes).json().value("uploadId", "");
  }
  TempDir dir_, tmp_;
  std::filesystem::path db_ =
      make_sqlite_file(dir_.path(), "run.db", "CREATE TABLE t (n INTEGER); CREATE TABLE g (v TEXT);");
  Service service_{{{"TMPDIR", tmp_.path().string()}}};
};

TEST_F(ScriptFileSqlite, AStopMidScriptIsReportedAsItHappenedAndTheUploadIsRemoved) {
  std::string big;
  for (int i = 1; i <= 200000; ++i) big += "INSERT INTO t VALUES (" + std::to_string(i) + ");\n";
  Json started = start({{"uploadId", upload(big)}}, {{"setAutocommitZero", true}});
  ASSERT_EQ(started.value("success", false), true) << started.dump();
  const std::string id = started["jobId"];
  eventually([&] {
    Json now = service_.get("/api/jobs/" + id).json()["job"];
    return now.value("processed", 0) > 0 || now.value("status", "") != "running";
  });
  service_.post("/api/jobs/" + id + "/stop", Json::object());
  Json job = wait_for_job(service_, id);
  const std::string rows = sqlite_rows(db_, "SELECT count(*) FROM t")[0][0];
  // Whichever came first, what the job says is what the table holds.
  if (job["status"] == "completed") {
    EXPECT_EQ(rows, "200000");
  } else {
    EXPECT_EQ(job["status"], "stopped") << job.dump();
    EXPECT_NE(joined_lines(job["logs"]).find("rolled back, no statement of this run was kept"), std::string::npos)
        << joined_lines(job["logs"]);
    EXPECT_EQ(rows, "0");
  }
  EXPECT_TRUE(eventually([&] { return uploads_in(tmp_.path()).empty(); }));
}

TEST_F(ScriptFileSqlite, FilesThatAreNotScriptsAreRefusedBeforeARun) {
  write_file(dir_.path() / "empty.sql", "");
  write_file(dir_.path() / "ok.sql", "INSERT INTO t VALUES (1);");
  std::filesystem::create_symlink(dir_.path(), dir_.path() / "link-to-dir");
  const std::string used = upload("INSERT INTO t VALUES (2);");
  ASSERT_EQ(start({{"uploadId", used}})["success"], true);
  struct Case {
    const char* name;
    Json file;
    Json options;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a relative path", {{"filePath", "ok.sql"}}, Json::object(), "absolute path"},
      {"a folder", {{"filePath", dir_.path().string()}}, Json::object(), "regular file"},
      {"a link to a folder", {{"filePath", (dir_.path() / "link-to-dir").string()}}, Json::object(), "symbolic link"},
      {"a device", {{"filePath", "/dev/zero"}}, Json::object(), "regular file"},
      {"a missing file", {{"filePath", (dir_.path() / "missing.sql").string()}}, Json::object(), "cannot be read"},
      {"an empty file", {{"filePath", (dir_.path() / "empty.sql").string()}}, Json::object(), "empty"},
      {"a path that is not text", {{"filePath", 7}}, Json::object(), "filePath must be text"},
      {"an upload id never given", {{"uploadId", "up_nothere"}}, Json::object(), "no longer held"},
      {"an upload id already taken", {{"uploadId", used}}, Json::object(), "no longer held"},
      {"an unknown encoding",
       {{"filePath", (dir_.path() / "ok.sql").string()}},
       {{"encoding", "ebcdic"}},
       "Unknown encoding"},
      {"no script at all", Json::object(), Json::object(), "empty"},
  };
  for (const auto& c : cases) {
    Json reply = start(c.file, c.options);
    EXPECT_EQ(reply.value("success", true), false) << c.name << reply.dump();
    EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << c.name << reply.dump();
  }
  // A refused call that took an upload leaves no file behind.
  Json refused = start({{"uploadId", upload("SELECT 1;")}}, {{"encoding", "ebcdic"}});
  EXPECT_EQ(refused.value("success", true), false) << refused.dump();
  EXPECT_TRUE(eventually([&] { return uploads_in(tmp_.path()).empty(); }));

  // The text of a small script in the call still runs, and a GBK file by its path.
  Json inline_run = start({{"sqlContent", "INSERT INTO t VALUES (3);"}});
  ASSERT_EQ(inline_run["success"], true) << inline_run.dump();
  EXPECT_EQ(wait_for_job(service_, inline_run["jobId"])["status"], "completed");
  write_file(dir_.path() / "gbk.sql", encode("INSERT INTO g VALUES ('中文;测试');", "GBK"));
  Json gbk = start({{"filePath", (dir_.path() / "gbk.sql").string()}}, {{"encoding", "gbk"}});
  ASSERT_EQ(gbk["success"], true) << gbk.dump();
  EXPECT_EQ(wait_for_job(service_, gbk["jobId"])["status"], "completed");
  EXPECT_EQ(sqlite_rows(db_, "SELECT v FROM g"), (std::vector<std::vector<std::string>>{{"中文;测试"}}));
}
