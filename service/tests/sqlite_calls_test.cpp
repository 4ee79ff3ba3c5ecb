// What only SQLite has, on a real file through the real service: the statements the workbench sends in
// MySQL form, checked by reading the file afterwards with SQLite itself, and one file per connection.
// The calls every engine answers alike are in engine_calls_test.cpp.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace zorva;
using namespace zorva::test;

namespace {

class SqliteCalls : public SharedService<SqliteCalls> {
 protected:
  void SetUp() override { fresh_shop(); }
  // A new file with the shop (the one of the engine tests).
  void fresh_shop() {
    scratch_ = std::make_unique<Scratch>(engine(EngineId::Sqlite));
    scratch_->load_shop();
    file_ = scratch_->file();
  }
  Json profile() const {
    return {{"name", "shop"}, {"type", "sqlite"}, {"filePath", file_.string()}, {"database", "main"}};
  }
  Json run(const std::string& sql) { return service_->query(profile(), sql, "main"); }
  std::vector<std::vector<std::string>> rows(const std::string& sql) { return sqlite_rows(file_, sql); }

  TempDir dir_;
  std::unique_ptr<Scratch> scratch_;
  std::filesystem::path file_;
};

struct StatementCase {
  const char* label;
  std::string sql;
  bool success;
  std::string error_part;
  std::string check_sql;  // run on the file afterwards
  Rows expected;
};

TEST_F(SqliteCalls, WorkbenchStatementsChangeTheFileAsOnMysql) {
  const std::vector<StatementCase> cases = {
      {"S1 create database",
       "CREATE DATABASE `other` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;",
       false,
       "one database per file",
       "SELECT count(*) FROM sqlite_master WHERE type = 'table'",
       {{"3"}}},
      {"S2 alter database",
       "ALTER DATABASE `main` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;",
       false,
       "one database per file",
       "",
       {}},
      {"S3 drop database",
       "DROP DATABASE `main`;",
       false,
       "one database per file",
       "SELECT count(*) FROM customers",
       {{"3"}}},
      {"S4+S5 truncate with checks off",
       "SET FOREIGN_KEY_CHECKS = 0;\nTRUNCATE TABLE `main`.`customers`;\nSET FOREIGN_KEY_CHECKS = 1;",
       true,
       "",
       "SELECT (SELECT count(*) FROM customers), (SELECT count(*) FROM sqlite_sequence WHERE name = 'customers')",
       {{"0", "0"}}},
      {"S6 drop two tables",
       "DROP TABLE IF EXISTS `main`.`orders`, `main`.`customers`;",
       true,
       "",
       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
       {}},
      {"S7+S8 copy a table",
       "CREATE TABLE `main`.`customers_copy` LIKE `main`.`customers`;\n"
       "INSERT INTO `main`.`customers_copy` SELECT * FROM `main`.`customers`;",
       true,
       "",
       "SELECT (SELECT group_concat(name) FROM customers_copy), "
       "(SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'customers_copy')",
       {{"Ayu,Budi,Citra", "2"}}},
      {"S15 binary value",
       "UPDATE `main`.`customers` SET `photo` = 0x00FF10 WHERE `id` = 1 LIMIT 1;",
       true,
       "",
       "SELECT hex(photo), typeof(photo) FROM customers WHERE id = 1",
       {{"00FF10", "blob"}}},
      {"native SQLite text keeps its backslashes",
       "INSERT INTO customers (name) VALUES (replace('a/b', '/', '\\'));",
       true,
       "",
       "SELECT name FROM customers WHERE id = 4",
       {{"a\\b"}}},
      {"starter text with a missing table name", "SELECT * FROM `main`. LIMIT 50;", false, "syntax error", "", {}},
  };
  for (const auto& c : cases) {
    fresh_shop();
    Json reply = service_->query(profile(), c.sql, "main", true);
    EXPECT_EQ(reply.value("success", !c.success), c.success) << c.label << ": " << reply.dump();
    if (!c.success) {
      EXPECT_NE(reply.value("error", std::string()).find(c.error_part), std::string::npos)
          << c.label << ": " << reply.dump();
    }
    if (!c.check_sql.empty()) {
      EXPECT_EQ(rows(c.check_sql), c.expected) << c.label;
    }
  }
}

// The user's SQL runs as SQLite reads it: its 0x… is a number and X'…' a blob, as in sqlite3; the
// workspace's editors write a binary value as 0x…, which stays binary. A sqlite3 shell command is refused
// by name. Read back from the file with SQLite itself.
TEST_F(SqliteCalls, UserSqlRunsAsSqliteReadsIt) {
  struct Case {
    const char* label;
    std::string sql;
    bool workspace;
    int id;      // the customer written
    Rows photo;  // its quote(photo) afterwards
  } cases[] = {
      {"0x of the user", "UPDATE customers SET photo = 0x1F WHERE id = 1", false, 1, {{"31"}}},
      {"0x of the user in VALUES", "INSERT INTO customers (id, name, photo) VALUES (9, 'n', 0x1F)", false, 9, {{"31"}}},
      {"X'' of the user", "UPDATE customers SET photo = X'1F' WHERE id = 1", false, 1, {{"X'1F'"}}},
      {"0x of the workspace's editor",
       "UPDATE `main`.`customers` SET `photo` = 0x1F WHERE `id` = 1;",
       true,
       1,
       {{"X'1F'"}}},
  };
  for (const auto& c : cases) {
    fresh_shop();
    Json reply = service_->query(profile(), c.sql, "main", c.workspace);
    EXPECT_EQ(reply["success"], true) << c.label << ": " << reply.dump();
    EXPECT_EQ(rows("SELECT quote(photo) FROM customers WHERE id = " + std::to_string(c.id)), c.photo) << c.label;
  }
  Json shell = run(".read other.sql");
  EXPECT_EQ(shell["success"], false);
  EXPECT_NE(shell.value("error", "").find(".read is a command of the sqlite3 client, not SQL"), std::string::npos)
      << shell.dump();
}

TEST_F(SqliteCalls, ReadingStatementsAnswerInMysqlShape) {
  Json databases = run("SHOW DATABASES;");
  EXPECT_EQ(databases["rows"], Json::array({{{"Database", "main"}}}));
  Json info = run("SELECT * FROM information_schema.TABLES LIMIT 50;");
  ASSERT_TRUE(info["success"]) << info.dump();
  EXPECT_EQ(info["rows"].size(), 3u);
  EXPECT_EQ(
      run("SHOW FULL PROCESSLIST;")["error"].get<std::string>().find("SHOW PROCESSLIST is not supported on SQLite"),
      0u);
  // A column's field keeps the declared type with its length.
  EXPECT_EQ(run("SELECT * FROM `main`.`customers` LIMIT 1")["fields"][1],
            Json({{"name", "name"}, {"columnType", "VARCHAR"}, {"type", "VARCHAR(60)"}}));

  Json maintenance =
      run("ANALYZE TABLE `main`.`customers`; CHECK TABLE `main`.`customers`, `main`.`missing`; "
          "OPTIMIZE TABLE `main`.`orders`; REPAIR TABLE `main`.`orders`");
  ASSERT_TRUE(maintenance["success"]) << maintenance.dump();
  for (int i : {0, 2, 3})
    EXPECT_EQ(maintenance["results"][i]["rows"][0]["Msg_text"].get<std::string>().rfind("OK", 0), 0u);
  EXPECT_EQ(maintenance["results"][1]["rows"][1]["Msg_type"], "Error");
}

TEST_F(SqliteCalls, AReplacedOrRemovedFileIsNotServedFromAnOldSession) {
  EXPECT_TRUE(run("SELECT 1")["success"]);  // a session for this path is now cached
  std::filesystem::remove(file_);
  EXPECT_EQ(run("SELECT COUNT(*) FROM customers")["error"], "SQLite file not found: " + file_.string());
  make_sqlite_file(file_.parent_path(), file_.filename().string(),
                   "CREATE TABLE fresh (a INTEGER); INSERT INTO fresh VALUES (7);");
  EXPECT_EQ(run("SELECT a FROM fresh")["rows"], Json::array({{{"a", 7}}}));
}

TEST_F(SqliteCalls, AColumnAddedByAnotherProgramIsReadOnTheNextQuery) {
  const std::string sql = "SELECT * FROM `main`.`customers` WHERE id = 1";
  ASSERT_EQ(run(sql)["fields"].size(), 5u);  // the cached session has now read the schema
  sqlite3_client({file_.string(), "ALTER TABLE customers ADD COLUMN region TEXT NOT NULL DEFAULT 'Medan'"});
  Json reply = run(sql);
  ASSERT_TRUE(reply["success"]) << reply.dump();
  ASSERT_EQ(reply["fields"].size(), 6u) << reply.dump();
  EXPECT_EQ(reply["fields"][5]["name"], "region");
  EXPECT_EQ(reply["rows"][0]["region"], "Medan") << reply.dump();
}

TEST_F(SqliteCalls, OverlappingRequestsOnOneConnectionEachGetASession) {
  // The workbench asks for completion and schema objects of one connection at the same time.
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        Json reply =
            t % 2 ? run("SELECT COUNT(*) AS n FROM customers")
                  : service_->post("/api/schema/objects", {{"connection", profile()}, {"database", "main"}}).json();
        const bool ok = reply.value("success", false) && (t % 2 == 0 || reply["rows"][0]["n"] == 3);
        if (!ok) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(SqliteCalls, SchemaCollationsAndNoRoutines) {
  const Json conn = profile();
  // The collation is SQLite's own: BINARY unless columns declare others (in column order, once each).
  ASSERT_TRUE(
      run("CREATE TABLE `tags` (`label` TEXT COLLATE NOCASE, `code` TEXT COLLATE NOCASE);\n"
          "CREATE TABLE `notes` (`id` INTEGER, `body` TEXT COLLATE RTRIM, `title` TEXT COLLATE NOCASE);")["success"]);
  Json more = service_->post("/api/schema/objects", {{"connection", conn}, {"database", "main"}}).json();
  std::map<std::string, std::string> collations;
  for (const auto& t : more["tables"]) collations[t["name"]] = t["collation"];
  EXPECT_EQ(
      collations,
      (std::map<std::string, std::string>{
          {"customers", "BINARY"}, {"orders", "BINARY"}, {"tags", "NOCASE"}, {"notes", "BINARY, RTRIM, NOCASE"}}));

  Json routine = service_->post("/api/schema/routine/ddl", {{"connection", conn}, {"routineName", "p"}}).json();
  EXPECT_EQ(routine["error"], "SQLite has no stored routines");
}

TEST_F(SqliteCalls, ConnectionCallsNeverCreateFiles) {
  Json saved = service_->post("/api/connections", profile()).json();
  ASSERT_TRUE(saved["success"]) << saved.dump();
  const std::string id = saved["id"];
  Json list = service_->get("/api/connections").json();
  bool listed = false;
  for (const auto& p : list) listed = listed || p["id"] == id;
  EXPECT_TRUE(listed);

  // normalizeProfileForTest sends filePath = filePath or database.
  Json via_database =
      service_->post("/api/connections/test", {{"type", "sqlite"}, {"database", file_.string()}, {"port", 3306}})
          .json();
  EXPECT_TRUE(via_database["success"]) << via_database.dump();

  const auto missing = dir_.path() / "typo.sqlite";
  for (const char* call : {"/api/connections/test", "/api/databases"}) {
    Json reply = service_->post(call, {{"type", "sqlite"}, {"filePath", missing.string()}}).json();
    EXPECT_EQ(reply["error"], "SQLite file not found: " + missing.string()) << call;
  }
  Json query = service_->query({{"type", "sqlite"}, {"filePath", missing.string()}}, "SELECT 1");
  EXPECT_EQ(query["error"], "SQLite file not found: " + missing.string());
  EXPECT_FALSE(std::filesystem::exists(missing));

  const auto text_file = dir_.path() / "notes.txt";
  std::ofstream(text_file) << "not a database, just some text that is long enough to have a header";
  Json not_db = service_->post("/api/connections/test", {{"type", "sqlite"}, {"filePath", text_file.string()}}).json();
  EXPECT_FALSE(not_db["success"]);
  EXPECT_NE(not_db["error"].get<std::string>().find("not a database"), std::string::npos) << not_db.dump();

  Json after_delete = service_->post("/api/connections/delete", {{"id", id}}).json();
  ASSERT_TRUE(after_delete["success"]);
  for (const auto& p : after_delete["connections"]) EXPECT_NE(p["id"], id);
}

}  // namespace
