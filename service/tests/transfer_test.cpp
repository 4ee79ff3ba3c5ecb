// Data transfer jobs through the real service: SQL dumps replayed into empty databases, script runs
// (splitting, errors, the one-transaction option, stops), on SQLite and MariaDB (routines, triggers and
// events included).
#include "jobs/job_registry.h"
#include "sql/lexer.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace zorva;
using namespace zorva::test;
using namespace std::chrono_literals;

namespace {

Json follow(Service& service, const std::string& id) { return wait_for_job(service, id); }

Json run_job(Service& service, const std::string& path, const Json& body) {
  Json start = service.post(path, body).json();
  EXPECT_EQ(start["success"], true) << start.dump();
  if (!start.contains("jobId")) return start;
  return follow(service, start["jobId"].get<std::string>());
}

// Awkward values every dump must carry unchanged.
const char* kSqliteFixture =
    "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT, big INTEGER, ratio REAL,"
    " born TEXT, data BLOB);"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, person_id INTEGER REFERENCES people(id), total NUMERIC);"
    "CREATE INDEX orders_person ON orders(person_id);"
    "CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 10;"
    "CREATE TRIGGER people_note AFTER UPDATE ON people BEGIN UPDATE orders SET total = total WHERE person_id = NEW.id; "
    "END;"
    "INSERT INTO orders VALUES (1, 1, 12.5), (2, 3, 3);"
    "INSERT INTO people VALUES (1, 'O''Brien', 'C:\\dir\\', 9223372036854775807, 0.1, '2024-02-29', x'00FF27');"
    "INSERT INTO people VALUES (2, 'é😀 \"quoted\"', NULL, -9223372036854775808, 1e300, '1999-12-31 23:59:59', x'');"
    "INSERT INTO people VALUES (3, '''); DROP TABLE people; --', 'line\nbreak\ttab', 0, -0.5, NULL, NULL);"
    "INSERT INTO people VALUES (4, 'ends with \\', '', 42, 3.0, NULL, x'5C00');";

}  // namespace

TEST(ScriptSplitter, DelimiterLinesAndRoutineBodies) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"plain", "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
      {"no last semicolon", "SELECT 1;\nSELECT 'a;b'", {"SELECT 1", "SELECT 'a;b'"}},
      {"comments and blanks", "-- only a comment\n;\n  ;\n/* x; */ SELECT 1;", {"/* x; */ SELECT 1"}},
      {"body without DELIMITER",
       "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END; CALL p();",
       {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CALL p()"}},
      {"DELIMITER $$",
       "DROP PROCEDURE IF EXISTS p;\nDELIMITER $$\nCREATE PROCEDURE p()\nBEGIN\n  SELECT '$$';\n  SELECT 2;\nEND$$\n"
       "DELIMITER ;\nCALL p();\n",
       {"DROP PROCEDURE IF EXISTS p", "CREATE PROCEDURE p()\nBEGIN\n  SELECT '$$';\n  SELECT 2;\nEND", "CALL p()"}},
      {"DELIMITER // with two statements",
       "delimiter //\nCREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = 1; END //\nSELECT 1 //\n",
       {"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = 1; END", "SELECT 1"}},
      {"DELIMITER inside a string is text", "SELECT '\nDELIMITER $$\n';", {"SELECT '\nDELIMITER $$\n'"}},
      {"whitespace only", " \n\t\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sql::split_script(c.script, sql::Dialect::MySQL), c.expected) << c.name;
  EXPECT_THROW(sql::split_script("DELIMITER\nSELECT 1;", sql::Dialect::MySQL), std::runtime_error);
}

TEST(JobResult, ASpooledResultIsDroppedWithItsFileAfterItWasFetchedAndTheHoldPassed) {
  Job job("job_x", "dump", 30ms);
  SpoolWriter writer("latin1");
  writer.write("SELECT 'caf\xC3\xA9';\n");
  auto file = writer.finish();
  const std::string path = file->path();
  job.complete(JobFile{"x.sql", "application/sql", "", file});
  file.reset();
  std::this_thread::sleep_for(50ms);
  // The status names the file and where to fetch it; it never carries the file itself.
  Json status = job.snapshot();
  EXPECT_EQ(status["result"]["download"], "/api/jobs/job_x/download");
  EXPECT_EQ(status["result"]["size"], 15);
  EXPECT_FALSE(status["result"].contains("base64"));
  auto first = job.take_download();  // not fetched before: the hold starts now
  ASSERT_TRUE(first && first->spooled);
  EXPECT_EQ(first->spooled->read_all(), "SELECT 'caf\xE9';\n");
  first.reset();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(job.take_download()) << "a second download within the hold still gets it";
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(job.take_download());
  EXPECT_FALSE(job.snapshot().contains("result"));
  EXPECT_FALSE(std::filesystem::exists(path)) << "the temporary file goes with the result";
  EXPECT_EQ(job.snapshot()["status"], "completed");
}

class SqliteTransfer : public ::testing::Test {
 protected:
  Json profile(const std::filesystem::path& file) {
    return {{"type", "sqlite"}, {"filePath", file.string()}, {"name", "t"}};
  }

  Json dump(const Json& connection, const Json& options, const std::string& table = "", bool with_data = true) {
    Json body = {{"connection", connection}, {"database", "main"}, {"withData", with_data}, {"options", options}};
    if (!table.empty()) body["table"] = table;
    return run_job(service_, "/api/jobs/dump-sql", body);
  }

  Json execute(const Json& connection, const std::string& sql, const Json& options) {
    return run_job(service_, "/api/jobs/execute-sql",
                   {{"connection", connection}, {"database", "main"}, {"sqlContent", sql}, {"options", options}});
  }

  TempDir dir_;
  Service service_;
};

TEST_F(SqliteTransfer, DumpReplaysIntoAnEmptyDatabaseWithEverySchemaObjectAndValue) {
  const auto source = make_sqlite_file(dir_.path(), "source.db", kSqliteFixture);
  for (bool complete : {true, false}) {
    Json job = dump(profile(source), {{"addDropTable", true},
                                      {"completeInserts", complete},
                                      {"lockTables", true},
                                      {"disableForeignKeyChecks", true},
                                      {"encoding", "utf-8"}});
    ASSERT_EQ(job["status"], "completed") << job.dump();
    EXPECT_EQ(job["tablesCount"], 3);
    EXPECT_EQ(job["processedTables"], 3);
    EXPECT_EQ(job["currentRows"], 6);
    EXPECT_EQ(job["result"]["filename"], "main_dump_full.sql");
    EXPECT_EQ(job["result"]["contentType"], "application/sql");
    const std::string text = job_file(service_, job);
    EXPECT_NE(text.find(complete ? "INSERT INTO \"people\" (\"id\", \"name\"" : "INSERT INTO \"people\" VALUES (1,"),
              std::string::npos);

    const auto target = make_sqlite_file(dir_.path(), complete ? "a.db" : "b.db", "");
    Json run = execute(profile(target), text, {{"continueOnError", false}, {"setAutocommitZero", false}});
    ASSERT_EQ(run["status"], "completed") << joined_lines(run["logs"]);
    EXPECT_EQ(run["errorsCount"], 0);

    const std::string schema = "SELECT type, name, sql FROM sqlite_master ORDER BY type, name";
    EXPECT_EQ(sqlite_rows(target, schema), sqlite_rows(source, schema));
    for (const char* table : {"people", "orders"}) {
      const std::string all = std::string("SELECT *, typeof(data) FROM ") + table + " ORDER BY id";
      const std::string rows = std::string("SELECT * FROM ") + table + " ORDER BY id";
      const std::string typed =
          std::string("SELECT quote(") +
          (std::string(table) == "people" ? "data), quote(ratio), quote(big), quote(name)" : "total)") + " FROM " +
          table + " ORDER BY id";
      EXPECT_EQ(sqlite_rows(target, rows), sqlite_rows(source, rows)) << table;
      EXPECT_EQ(sqlite_rows(target, typed), sqlite_rows(source, typed)) << table;
      (void)all;
    }
  }
}

// A SQLite dump is SQLite's own SQL: the sqlite3 client replays it into a fresh file with its
// foreign-key checks on until the dump turns them off (orders come before the people they name), and
// no line is MySQL's.
TEST_F(SqliteTransfer, DumpRestoresWithTheSqlite3ClientAndHoldsNoMysqlOnlyLines) {
  // Text holding a NUL byte, which SQLite's statement text cannot carry as it stands.
  const auto source =
      make_sqlite_file(dir_.path(), "source.db",
                       std::string(kSqliteFixture) +
                           "INSERT INTO people VALUES (5, CAST(x'6100620063' AS TEXT), NULL, 5, 0.5, NULL, NULL);");
  Json job =
      dump(profile(source), {{"addDropTable", true}, {"completeInserts", true}, {"disableForeignKeyChecks", true}});
  ASSERT_EQ(job["status"], "completed") << job.dump();
  const std::string text = job_file(service_, job);
  EXPECT_EQ(text.find("FOREIGN_KEY_CHECKS"), std::string::npos) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    for (const char* mysql_only : {"SET ", "DELIMITER", "LOCK TABLES", "/*!"})
      EXPECT_NE(line.rfind(mysql_only, 0), 0u) << line;
  EXPECT_NE(text.find("\nPRAGMA foreign_keys = OFF;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPRAGMA foreign_keys = ON;\n"), std::string::npos) << text;

  const auto script = dir_.path() / "dump.sql";
  std::ofstream(script, std::ios::binary) << text;
  const auto target = dir_.path() / "restored.db";
  sqlite3_client({"-bail", "-cmd", "PRAGMA foreign_keys = ON", target.string(), ".read " + script.string()});
  const std::string schema = "SELECT type, name, sql FROM sqlite_master ORDER BY type, name";
  EXPECT_EQ(sqlite_rows(target, schema), sqlite_rows(source, schema));
  for (const char* rows : {"SELECT quote(id), hex(name), typeof(name), quote(note), quote(big), quote(ratio), "
                           "quote(born), quote(data) FROM people ORDER BY id",
                           "SELECT quote(id), quote(person_id), quote(total) FROM orders ORDER BY id"})
    EXPECT_EQ(sqlite_rows(target, rows), sqlite_rows(source, rows)) << rows;
}

TEST_F(SqliteTransfer, StructureOnlyDumpOfOneTableAndAnUnknownEncodingOrTable) {
  const auto source = make_sqlite_file(dir_.path(), "source.db", kSqliteFixture);
  Json job = dump(profile(source), {{"addDropTable", false}}, "orders", false);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["result"]["filename"], "orders_dump_structure.sql");
  const std::string text = job_file(service_, job);
  EXPECT_NE(text.find("CREATE TABLE orders"), std::string::npos);
  EXPECT_NE(text.find("CREATE INDEX orders_person"), std::string::npos);
  EXPECT_EQ(text.find("INSERT"), std::string::npos);
  EXPECT_EQ(text.find("DROP TABLE"), std::string::npos);
  EXPECT_EQ(text.find("CREATE TABLE people"), std::string::npos);

  Json bad =
      service_.post("/api/jobs/dump-sql", {{"connection", profile(source)}, {"options", {{"encoding", "klingon"}}}})
          .json();
  EXPECT_EQ(bad["success"], false);
  EXPECT_NE(bad.dump().find("Unsupported encoding"), std::string::npos);
  Json missing = dump(profile(source), Json::object(), "nope");
  EXPECT_EQ(missing["status"], "failed");
  EXPECT_NE(missing.value("error", "").find("doesn't exist"), std::string::npos);
}

TEST_F(SqliteTransfer, LatinEncodingConvertsTheFileBytes) {
  const auto source =
      make_sqlite_file(dir_.path(), "source.db", "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('café'), ('😀');");
  Json job = dump(profile(source), {{"encoding", "latin1"}});
  ASSERT_EQ(job["status"], "completed");
  const std::string text = job_file(service_, job);
  EXPECT_NE(text.find("'caf\xE9'"), std::string::npos);
  EXPECT_NE(text.find("'?'"), std::string::npos);
  EXPECT_NE(joined_lines(job["logs"]).find("1 characters have no form in latin1"), std::string::npos);
}

TEST_F(SqliteTransfer, ScriptErrorsStopOrContinueAndTheDatabaseHoldsWhatTheLogSays) {
  const std::string script =
      "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);\n"
      "INSERT INTO t VALUES (1, 'a');\n"
      "INSERT INTO t VALUES (1, 'duplicate');\n"
      "INSERT INTO t VALUES (2, 'b');\n";
  struct Case {
    const char* name;
    bool continue_on_error, autocommit_zero;
    const char* status;
    std::vector<std::vector<std::string>> rows;
    const char* log_line;
  };
  const std::vector<Case> cases = {
      {"stop, no transaction", false, false, "failed", {{"1", "a"}}, "the 2 statements before it ran and stay"},
      {"stop, one transaction", false, true, "failed", {}, "Rolled back: no statement of this run was kept"},
      {"continue, no transaction", true, false, "completed", {{"1", "a"}, {"2", "b"}}, "3 statements ran, 1 error"},
      {"continue, one transaction commits", true, true, "completed", {{"1", "a"}, {"2", "b"}}, "[SQL] Committed"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto file = make_sqlite_file(dir_.path(), "run" + std::to_string(n++) + ".db", "");
    Json job = execute(profile(file), script,
                       {{"continueOnError", c.continue_on_error}, {"setAutocommitZero", c.autocommit_zero}});
    EXPECT_EQ(job["status"], c.status) << c.name << joined_lines(job["logs"]);
    EXPECT_EQ(job["queries"], 4) << c.name;
    EXPECT_EQ(job["errorsCount"], 1) << c.name;
    const std::string log = joined_lines(job["logs"]);
    EXPECT_NE(log.find("[ERR] Statement 3: UNIQUE constraint failed"), std::string::npos) << c.name << log;
    EXPECT_NE(log.find(c.log_line), std::string::npos) << c.name << log;
    const auto tables = sqlite_rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 't'");
    if (tables[0][0] == "1")
      EXPECT_EQ(sqlite_rows(file, "SELECT id, v FROM t ORDER BY id"), c.rows) << c.name;
    else
      EXPECT_TRUE(c.rows.empty()) << c.name;
  }
  // An empty or blank file (a byte-order mark included) is refused before a job starts.
  for (const std::string blank : {"", "  \n\t", "\xEF\xBB\xBF\n"}) {
    Json reply = service_
                     .post("/api/jobs/execute-sql",
                           {{"connection", profile(make_sqlite_file(dir_.path(), "e.db", ""))}, {"sqlContent", blank}})
                     .json();
    EXPECT_EQ(reply["success"], false);
    EXPECT_NE(reply.dump().find("The SQL file is empty"), std::string::npos);
  }
}

TEST_F(SqliteTransfer, PauseResumeAndStopOfAScript) {
  std::string script = "\xEF\xBB\xBF";
  for (int i = 0; i < 20000; ++i) script += "INSERT INTO t VALUES (" + std::to_string(i) + ");\n";
  struct Case {
    const char* name;
    bool autocommit_zero;
  };
  for (const Case c : {Case{"stop without a transaction", false}, Case{"stop in one transaction", true}}) {
    // Each case gets its own file, so the rows counted are this case's alone.
    const auto file = make_sqlite_file(dir_.path(), std::string(c.autocommit_zero ? "one" : "each") + ".db",
                                       "CREATE TABLE t (i INTEGER);");
    Json start = service_
                     .post("/api/jobs/execute-sql", {{"connection", profile(file)},
                                                     {"sqlContent", script},
                                                     {"options", {{"setAutocommitZero", c.autocommit_zero}}}})
                     .json();
    const std::string id = start["jobId"];
    service_.post("/api/jobs/" + id + "/pause", Json::object());
    Json paused = service_.get("/api/jobs/" + id).json()["job"];
    for (int i = 0; i < 100 && paused["isPaused"] != true; ++i) paused = service_.get("/api/jobs/" + id).json()["job"];
    EXPECT_EQ(paused["status"], "running") << c.name;
    EXPECT_EQ(paused["isPaused"], true) << c.name;
    // A job paused before its script was split has no counter yet: that is nothing done either. The statement
    // running when the pause came still finishes, so the count is read once it has settled.
    auto processed = [&] { return service_.get("/api/jobs/" + id).json()["job"].value("processed", std::int64_t{0}); };
    std::int64_t held = processed();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(100ms);
      const std::int64_t now = processed();
      if (now == held) break;
      held = now;
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(processed(), held) << c.name << ": a paused job does no work";
    service_.post("/api/jobs/" + id + "/resume", Json::object());
    std::this_thread::sleep_for(20ms);
    service_.post("/api/jobs/" + id + "/stop", Json::object());
    Json job = follow(service_, id);
    ASSERT_EQ(job["status"], "stopped") << c.name;
    EXPECT_EQ(job["isPaused"], false);
    const auto count = std::stoll(sqlite_rows(file, "SELECT count(*) FROM t")[0][0]);
    if (c.autocommit_zero) {
      EXPECT_EQ(count, 0) << c.name;
      EXPECT_NE(joined_lines(job["logs"]).find("rolled back, no statement of this run was kept"), std::string::npos);
    } else {
      EXPECT_EQ(count, job["processed"].get<std::int64_t>())
          << c.name << ": the rows are exactly the statements that ran";
      EXPECT_LT(count, 20000);
    }
  }
}

class MariaDbTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = test_mariadb();
    if (!db_.available()) GTEST_SKIP() << "no MariaDB test server";
  }
  Json q(const std::string& sql, const std::string& database = "") {
    Json reply = service_.query(db_.profile(), sql, database);
    EXPECT_EQ(reply.value("success", false), true) << sql << reply.dump();
    return reply;
  }
  MariaDb db_;
  Service service_;
};

TEST_F(MariaDbTransfer, DumpReplaysIntoAnEmptyDatabaseWithEveryValue) {
  q("DROP DATABASE IF EXISTS transfer_src");
  q("DROP DATABASE IF EXISTS transfer_dst");
  q("CREATE DATABASE transfer_src CHARACTER SET utf8mb4");
  q("CREATE DATABASE transfer_dst CHARACTER SET utf8mb4");
  const std::vector<std::string> setup = {
      "CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(100) NOT NULL, note TEXT, big BIGINT UNSIGNED,"
      " amount DECIMAL(30,10), ratio DOUBLE, born DATE, seen DATETIME(6), data VARBINARY(16), flags BIT(5),"
      " mood ENUM('ok','bad'), doc JSON) ENGINE=InnoDB",
      "CREATE TABLE orders (id INT PRIMARY KEY, person_id INT, FOREIGN KEY (person_id) REFERENCES people(id)) "
      "ENGINE=InnoDB",
      "INSERT INTO people VALUES (1, 'O''Brien', 'C:\\\\dir\\\\', 18446744073709551615, "
      "12345678901234567890.0123456789,"
      " 0.1, '2024-02-29', '1999-12-31 23:59:59.123456', x'00FF275C', b'10101', 'ok', '{\"a\": \"b\\\\\"c\"}')",
      "INSERT INTO people VALUES (2, 'é😀 \"q\"', NULL, 0, -1, 1e300, NULL, NULL, x'', b'0', NULL, NULL)",
      "INSERT INTO people VALUES (3, '''); DROP TABLE people; --', 'line\\nbreak\\ttab\\0nul', NULL, NULL, -0.5, "
      "'0001-01-01',"
      " NULL, NULL, NULL, 'bad', NULL)",
      "INSERT INTO people VALUES (4, 'ends with \\\\', '', 1, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL)",
      "INSERT INTO orders VALUES (1, 3), (2, 1)",
      "CREATE VIEW named AS SELECT id, name FROM people",
  };
  for (const auto& s : setup) q(s, "transfer_src");

  Json job = run_job(service_, "/api/jobs/dump-sql",
                     {{"connection", db_.profile()},
                      {"database", "transfer_src"},
                      {"withData", true},
                      {"options",
                       {{"addDropTable", true},
                        {"completeInserts", true},
                        {"lockTables", true},
                        {"disableForeignKeyChecks", true},
                        {"encoding", "utf8mb4"}}}});
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["tablesCount"], 3);
  EXPECT_EQ(job["currentRows"], 6);
  EXPECT_EQ(job["result"]["filename"], "transfer_src_dump_full.sql");
  const std::string text = job_file(service_, job);
  EXPECT_EQ(text.find("DEFINER="), std::string::npos);

  Json run = run_job(service_, "/api/jobs/execute-sql",
                     {{"connection", db_.profile()},
                      {"database", "transfer_dst"},
                      {"sqlContent", text},
                      {"options", {{"continueOnError", false}, {"setAutocommitZero", true}}}});
  ASSERT_EQ(run["status"], "completed") << joined_lines(run["logs"]);

  for (const char* table : {"people", "orders", "named"}) {
    if (std::string(table) != "named") {  // a view names its definer, who differs
      const std::string create = std::string("SHOW CREATE TABLE ") + table;
      EXPECT_EQ(q(create, "transfer_dst")["rows"], q(create, "transfer_src")["rows"]) << table;
    }
    const std::string rows = std::string("SELECT *") +
                             (std::string(table) == "people" ? ", HEX(name), HEX(note), HEX(data), flags + 0" : "") +
                             " FROM " + table + " ORDER BY id";
    EXPECT_EQ(q(rows, "transfer_dst")["rows"], q(rows, "transfer_src")["rows"]) << table;
  }
  q("DROP DATABASE transfer_src");
  q("DROP DATABASE transfer_dst");
}

TEST_F(MariaDbTransfer, ScriptWithDelimiterRoutinesAndTheAutocommitOptionCommits) {
  q("DROP DATABASE IF EXISTS transfer_run");
  q("CREATE DATABASE transfer_run");
  const std::string script =
      "CREATE TABLE t (i INT) ENGINE=InnoDB;\n"
      "DELIMITER $$\n"
      "CREATE PROCEDURE fill(n INT)\nBEGIN\n  DECLARE k INT DEFAULT 0;\n  WHILE k < n DO\n    INSERT INTO t VALUES "
      "(k);\n"
      "    SET k = k + 1;\n  END WHILE;\nEND$$\n"
      "DELIMITER ;\n"
      "CALL fill(5);\n"
      "INSERT INTO t VALUES (100);\n";
  Json job = run_job(service_, "/api/jobs/execute-sql",
                     {{"connection", db_.profile()},
                      {"database", "transfer_run"},
                      {"sqlContent", script},
                      {"options", {{"continueOnError", false}, {"setAutocommitZero", true}}}});
  ASSERT_EQ(job["status"], "completed") << joined_lines(job["logs"]);
  EXPECT_EQ(job["queries"], 4);
  EXPECT_EQ(job["processed"], 4);
  // Read on a fresh session: the rows are committed, not only visible to the job's own connection.
  Service other;
  Json count = other.query(db_.profile(), "SELECT COUNT(*) AS n FROM t", "transfer_run");
  EXPECT_EQ(count["rows"][0]["n"], 6) << count.dump();
  q("DROP DATABASE transfer_run");
}

TEST_F(MariaDbTransfer, RoutinesTriggersAndEventsReplayBetweenDelimiterLines) {
  q("DROP DATABASE IF EXISTS transfer_rsrc");
  q("DROP DATABASE IF EXISTS transfer_rdst");
  q("CREATE DATABASE transfer_rsrc");
  q("CREATE DATABASE transfer_rdst");
  const std::vector<std::string> setup = {
      "CREATE TABLE t (i INT, note VARCHAR(20)) ENGINE=InnoDB",
      "CREATE TABLE audit (n INT) ENGINE=InnoDB",
      "INSERT INTO t VALUES (1, 'a;b'), (2, 'END')",
      "CREATE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC BEGIN DECLARE y INT; SET y = x * 2; RETURN y; END",
      "CREATE PROCEDURE fill(n INT) BEGIN DECLARE k INT DEFAULT 0; WHILE k < n DO INSERT INTO t VALUES (twice(k), "
      "';'); "
      "SET k = k + 1; END WHILE; END",
      "CREATE TRIGGER t_audit AFTER INSERT ON t FOR EACH ROW BEGIN INSERT INTO audit VALUES (NEW.i); END",
      "CREATE EVENT tidy ON SCHEDULE EVERY 1 DAY DISABLE DO BEGIN DELETE FROM audit; END",
  };
  for (const auto& s : setup) q(s, "transfer_rsrc");

  Json job = run_job(service_, "/api/jobs/dump-sql",
                     {{"connection", db_.profile()},
                      {"database", "transfer_rsrc"},
                      {"withData", true},
                      {"options", {{"addDropTable", true}}}});
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["errorsCount"], 0) << joined_lines(job["logs"]);
  const std::string text = job_file(service_, job);
  EXPECT_EQ(text.find("DEFINER="), std::string::npos);
  EXPECT_NE(text.find("DELIMITER ;;"), std::string::npos);
  EXPECT_LT(text.find("INSERT INTO `t`"), text.find("TRIGGER `t_audit`")) << "rows go in before the trigger exists";

  Json run = run_job(service_, "/api/jobs/execute-sql",
                     {{"connection", db_.profile()},
                      {"database", "transfer_rdst"},
                      {"sqlContent", text},
                      {"options", {{"continueOnError", false}, {"setAutocommitZero", false}}}});
  ASSERT_EQ(run["status"], "completed") << joined_lines(run["logs"]) << text;
  // Read back with the mariadb client: the same rows, no audit rows from the replayed data, and the
  // routines, trigger and event work in the new database.
  for (const char* read :
       {"SELECT * FROM t ORDER BY i", "SELECT COUNT(*) FROM audit",
        "SELECT ROUTINE_NAME, ROUTINE_TYPE, ROUTINE_DEFINITION FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
        "DATABASE() ORDER BY 1",
        "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()",
        "SELECT EVENT_NAME, EVENT_DEFINITION, STATUS FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE()"})
    EXPECT_EQ(db_.client(read, "transfer_rdst"), db_.client(read, "transfer_rsrc")) << read;
  db_.client("CALL fill(3)", "transfer_rdst");
  EXPECT_EQ(db_.client("SELECT GROUP_CONCAT(n ORDER BY n) FROM audit", "transfer_rdst"),
            (std::vector<std::vector<std::string>>{{"0,2,4"}}));
  q("DROP DATABASE transfer_rsrc");
  q("DROP DATABASE transfer_rdst");
}
