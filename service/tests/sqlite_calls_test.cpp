// The calls on a real SQLite file through the real service: the statements the workbench sends in
// MySQL form, checked by reading the file afterwards with SQLite itself.
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace zorva;
using namespace zorva::test;

namespace {

const char* kShop = R"SQL(
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(60) NOT NULL, email VARCHAR(120) UNIQUE,
                        city TEXT DEFAULT 'Jakarta', photo BLOB);
CREATE INDEX idx_city ON customers(city);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES customers(id), total DECIMAL(10,2));
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
INSERT INTO customers (name, email, city) VALUES ('Ayu', 'ayu@example.com', 'Bandung'), ('Budi', 'budi@example.com', 'Medan'),
  ('Citra', 'citra@example.com', NULL);
INSERT INTO orders VALUES (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25);
)SQL";

class SqliteCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new Service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override { file_ = make_sqlite_file(dir_.path(), "shop.sqlite", kShop); }
  Json profile() const {
    return {{"name", "shop"}, {"type", "sqlite"}, {"filePath", file_.string()}, {"database", "main"}};
  }
  Json run(const std::string& sql) { return service_->query(profile(), sql, "main"); }
  std::vector<std::vector<std::string>> rows(const std::string& sql) { return sqlite_rows(file_, sql); }

  static Service* service_;
  TempDir dir_;
  std::filesystem::path file_;
};
Service* SqliteCalls::service_ = nullptr;

using Rows = std::vector<std::vector<std::string>>;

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
      {"S5 truncate refused by a foreign key",
       "TRUNCATE TABLE `main`.`customers`;",
       false,
       "FOREIGN KEY",
       "SELECT count(*) FROM customers",
       {{"3"}}},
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
      {"S9 rename",
       "RENAME TABLE `main`.`orders` TO `main`.`orders_2024`;",
       true,
       "",
       "SELECT name FROM sqlite_master WHERE name LIKE 'orders%'",
       {{"orders_2024"}}},
      {"S15 insert, update and delete with LIMIT 1",
       "INSERT INTO `main`.`customers` (`name`, `email`) VALUES ('O''Brien', 'C:\\dir\\'), ('x', '''); DROP TABLE "
       "orders; --');\n"
       "UPDATE `main`.`customers` SET `city` = 'Bandung' WHERE `city` IS NULL LIMIT 1;\n"
       "DELETE FROM `main`.`customers` WHERE `name` = 'x' LIMIT 1;",
       true,
       "",
       "SELECT name, email, city FROM customers WHERE id > 2 ORDER BY id",
       {{"Citra", "citra@example.com", "Bandung"}, {"O'Brien", "C:\\dir\\", "Jakarta"}}},
      {"S15 binary value",
       "UPDATE `main`.`customers` SET `photo` = 0x00FF10 WHERE `id` = 1 LIMIT 1;",
       true,
       "",
       "SELECT hex(photo), typeof(photo) FROM customers WHERE id = 1",
       {{"00FF10", "blob"}}},
      {"failing script stops",
       "INSERT INTO customers (name) VALUES ('first');\nSELECT nope FROM customers;\n"
       "INSERT INTO customers (name) VALUES ('third');",
       false,
       "Statement 2 of 3 failed",
       "SELECT group_concat(name) FROM customers WHERE id > 3",
       {{"first"}}},
      {"native SQLite text keeps its backslashes",
       "INSERT INTO customers (name) VALUES (replace('a/b', '/', '\\'));",
       true,
       "",
       "SELECT name FROM customers WHERE id = 4",
       {{"a\\b"}}},
      {"starter text with a missing table name", "SELECT * FROM `main`. LIMIT 50;", false, "syntax error", "", {}},
  };
  for (const auto& c : cases) {
    file_ = make_sqlite_file(dir_.path(), std::string("case-") + std::to_string(&c - cases.data()) + ".sqlite", kShop);
    Json reply = run(c.sql);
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

TEST_F(SqliteCalls, ReadingStatementsAnswerInMysqlShape) {
  Json tables = run("SHOW TABLES FROM `main`;");
  ASSERT_TRUE(tables["success"]) << tables.dump();
  EXPECT_EQ(tables["rows"][0].begin().value(), "big_orders");
  EXPECT_EQ(tables["rows"].size(), 3u);
  // The full form tells tables from views, as MySQL does.
  Json full = run("SHOW FULL TABLES FROM `main`;");
  ASSERT_TRUE(full["success"]) << full.dump();
  EXPECT_EQ(full["rows"], Json::array({{{"Tables_in_main", "big_orders"}, {"Table_type", "VIEW"}},
                                       {{"Tables_in_main", "customers"}, {"Table_type", "BASE TABLE"}},
                                       {{"Tables_in_main", "orders"}, {"Table_type", "BASE TABLE"}}}));

  Json create = run("SHOW CREATE TABLE `customers`;");
  EXPECT_NE(create["rows"][0]["Create Table"].get<std::string>().find("CREATE TABLE customers"), std::string::npos);
  Json create_view = run("SHOW CREATE TABLE `big_orders`");
  EXPECT_TRUE(create_view["rows"][0].contains("Create View")) << create_view.dump();

  Json columns =
      run("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'main' "
          "ORDER BY TABLE_NAME, ORDINAL_POSITION;");
  ASSERT_TRUE(columns["success"]) << columns.dump();
  EXPECT_EQ(columns["rows"][0], Json({{"TABLE_NAME", "big_orders"}, {"COLUMN_NAME", "id"}, {"DATA_TYPE", "integer"}}));
  bool found = false;
  for (const auto& r : columns["rows"])
    found = found || (r["TABLE_NAME"] == "customers" && r["COLUMN_NAME"] == "name" && r["DATA_TYPE"] == "varchar");
  EXPECT_TRUE(found);

  Json databases = run("SHOW DATABASES;");
  EXPECT_EQ(databases["rows"], Json::array({{{"Database", "main"}}}));
  Json info = run("SELECT * FROM information_schema.TABLES LIMIT 50;");
  ASSERT_TRUE(info["success"]) << info.dump();
  EXPECT_EQ(info["rows"].size(), 3u);
  EXPECT_EQ(
      run("SHOW FULL PROCESSLIST;")["error"].get<std::string>().find("SHOW PROCESSLIST is not supported on SQLite"),
      0u);

  Json page =
      run("SELECT COUNT(*) as cnt FROM `main`.`customers` WHERE `city` LIKE '%an%';\n"
          "SELECT * FROM `main`.`customers` ORDER BY `id` DESC LIMIT 1, 2;");
  ASSERT_TRUE(page["success"]) << page.dump();
  EXPECT_EQ(page["rows"][0]["cnt"], 2);  // the top level mirrors the first set with rows
  EXPECT_EQ(page["results"][1]["rows"][0]["name"], "Budi");
  EXPECT_EQ(page["results"][1]["fields"][1],
            Json({{"name", "name"}, {"columnType", "VARCHAR"}, {"type", "VARCHAR(60)"}}));
  EXPECT_EQ(page["summary"]["processedQuery"], 2);
  EXPECT_EQ(page["summary"]["error"], 0);

  Json view = run("SELECT * FROM `big_orders` LIMIT 200");
  EXPECT_EQ(view["rows"].size(), 2u);
  EXPECT_FALSE(view.contains("summary"));
  EXPECT_EQ(view["results"].size(), 1u);

  Json maintenance =
      run("ANALYZE TABLE `main`.`customers`; CHECK TABLE `main`.`customers`, `main`.`missing`; "
          "OPTIMIZE TABLE `main`.`orders`; REPAIR TABLE `main`.`orders`");
  ASSERT_TRUE(maintenance["success"]) << maintenance.dump();
  for (int i : {0, 2, 3})
    EXPECT_EQ(maintenance["results"][i]["rows"][0]["Msg_text"].get<std::string>().rfind("OK", 0), 0u);
  EXPECT_EQ(maintenance["results"][1]["rows"][1]["Msg_type"], "Error");
}

TEST_F(SqliteCalls, ValuesTravelExactly) {
  Json reply =
      run("SELECT 9007199254740991 AS safe, 9007199254740993 AS big, -9007199254740993 AS negative, 1.5 AS real, "
          "X'00FF' AS blob, NULL AS empty, '😀 O''Brien' AS text, c.id, o.id FROM customers c "
          "JOIN orders o ON o.customer_id = c.id WHERE o.id = 3");
  ASSERT_TRUE(reply["success"]) << reply.dump();
  const Json expected = {{"safe", 9007199254740991LL},
                         {"big", "9007199254740993"},
                         {"negative", "-9007199254740993"},
                         {"real", 1.5},
                         {"blob", "0x00FF"},
                         {"empty", nullptr},
                         {"text", "😀 O'Brien"},
                         {"id", 2},
                         {"id_2", 3}};
  EXPECT_EQ(reply["rows"][0], expected);
  EXPECT_EQ(reply["fields"][8]["name"], "id_2");
  // Key order is the select-list order.
  std::vector<std::string> keys;
  for (auto it = reply["rows"][0].begin(); it != reply["rows"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), "safe");
  EXPECT_EQ(keys.back(), "id_2");
}

TEST_F(SqliteCalls, SessionStateIsResetAfterEveryRequest) {
  Json off = run("SET FOREIGN_KEY_CHECKS = 0; BEGIN; DELETE FROM customers; SELECT nope");
  EXPECT_FALSE(off["success"]);
  // The open transaction was rolled back and the checks are on again for the next request.
  EXPECT_EQ(rows("SELECT count(*) FROM customers"), Rows({{"3"}}));
  Json check = run("PRAGMA foreign_keys");
  EXPECT_EQ(check["rows"][0]["foreign_keys"], 1);
}

TEST_F(SqliteCalls, AReplacedOrRemovedFileIsNotServedFromAnOldSession) {
  EXPECT_TRUE(run("SELECT 1")["success"]);  // a session for this path is now cached
  std::filesystem::remove(file_);
  EXPECT_EQ(run("SELECT COUNT(*) FROM customers")["error"], "SQLite file not found: " + file_.string());
  make_sqlite_file(dir_.path(), file_.filename().string(),
                   "CREATE TABLE fresh (a INTEGER); INSERT INTO fresh VALUES (7);");
  EXPECT_EQ(run("SELECT a FROM fresh")["rows"], Json::array({{{"a", 7}}}));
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

TEST_F(SqliteCalls, SchemaCalls) {
  const Json conn = profile();
  Json objects = service_->post("/api/schema/objects", {{"connection", conn}, {"database", "main"}}).json();
  ASSERT_TRUE(objects["success"]) << objects.dump();
  EXPECT_EQ(objects["tables"][0]["name"], "customers");
  EXPECT_EQ(objects["tables"][0]["rows"], 3);
  EXPECT_EQ(objects["views"], Json::array({{{"name", "big_orders"}}}));
  EXPECT_EQ(objects["procedures"], Json::array());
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

  Json structure = service_
                       ->post("/api/schema/table/structure",
                              {{"connection", conn}, {"database", "main"}, {"tableName", "customers"}})
                       .json();
  ASSERT_TRUE(structure["success"]) << structure.dump();
  const Json& id = structure["columns"][0];
  EXPECT_EQ(id["autoIncrement"], true);
  EXPECT_EQ(id["primaryKey"], true);
  EXPECT_EQ(id["nullable"], false);
  const Json& name = structure["columns"][1];
  EXPECT_EQ(name["type"], "varchar(60)");
  EXPECT_EQ(name["length"], 60);
  EXPECT_EQ(name["notNull"], true);
  EXPECT_EQ(structure["columns"][2]["key"], "UNI");
  EXPECT_EQ(structure["columns"][3]["defaultValue"], "Jakarta");  // the value, as on every engine
  EXPECT_EQ(structure["columns"][3]["key"], "MUL");
  EXPECT_EQ(structure["indexes"][0]["Key_name"], "PRIMARY");
  EXPECT_EQ(structure["indexes"][0]["Column_name"], "id");
  EXPECT_NE(structure["ddl"].get<std::string>().find("CREATE INDEX idx_city"), std::string::npos);
  auto missing = service_->post("/api/schema/table/structure", {{"connection", conn}, {"tableName", "nope"}});
  EXPECT_EQ(missing.status, 404);

  Json ddl =
      service_->post("/api/schema/view/ddl", {{"connection", conn}, {"database", "main"}, {"viewName", "big_orders"}})
          .json();
  ASSERT_TRUE(ddl["success"]) << ddl.dump();
  const std::string text = ddl["ddl"];
  EXPECT_EQ(text.rfind("CREATE OR REPLACE VIEW `main`.`big_orders` AS SELECT o.id", 0), 0u) << text;
  // The text replaces the view when run.
  const std::string changed = text.substr(0, text.find("> 50")) + "> 100";
  EXPECT_TRUE(run(changed)["success"]);
  EXPECT_EQ(rows("SELECT count(*) FROM big_orders"), Rows({{"1"}}));

  Json full = service_->post("/api/schema/full", {{"connection", conn}, {"database", "main"}}).json();
  ASSERT_TRUE(full["success"]) << full.dump();
  EXPECT_EQ(full["tables"]["orders"][1]["name"], "customer_id");
  EXPECT_EQ(full["relationships"][0]["fromTable"], "orders");
  EXPECT_EQ(full["relationships"][0]["toTable"], "customers");
  EXPECT_EQ(full["relationships"][0]["fromColumn"], "customer_id");

  Json routine = service_->post("/api/schema/routine/ddl", {{"connection", conn}, {"routineName", "p"}}).json();
  EXPECT_EQ(routine["error"], "SQLite has no stored routines");
}

TEST_F(SqliteCalls, ExplainGivesTheMysqlPlanShape) {
  Json reply = service_
                   ->post("/api/profiler/explain", {{"connection", profile()},
                                                    {"database", "main"},
                                                    {"query", "SELECT * FROM `customers` WHERE `city` = 'Medan'"}})
                   .json();
  ASSERT_TRUE(reply["success"]) << reply.dump();
  const Json& table = reply["plan"]["query_block"]["nested_loop"][0]["table"];
  EXPECT_EQ(table["table_name"], "customers");
  EXPECT_EQ(table["access_type"], "ref");
  EXPECT_EQ(table["key"], "idx_city");
  // SQLite reports no cost: none is made up from row counts, so the plan view says "N/A".
  EXPECT_FALSE(reply["plan"]["query_block"].contains("cost_info")) << reply.dump();
  Json scan =
      service_->post("/api/profiler/explain", {{"connection", profile()}, {"query", "SELECT * FROM orders"}}).json();
  EXPECT_EQ(scan["plan"]["query_block"]["nested_loop"][0]["table"]["access_type"], "ALL");
  EXPECT_EQ(scan["plan"]["query_block"]["nested_loop"][0]["table"]["rows_examined_per_scan"], 3);
  Json join = service_
                  ->post("/api/profiler/explain",
                         {{"connection", profile()},
                          {"query", "SELECT * FROM `orders` AS o JOIN customers c ON c.id = o.customer_id"}})
                  .json();
  ASSERT_TRUE(join["success"]) << join.dump();
  EXPECT_EQ(join["plan"]["query_block"]["nested_loop"].size(), 2u);
  EXPECT_EQ(join["plan"]["query_block"]["nested_loop"][0]["table"]["rows_examined_per_scan"], 3) << join.dump();
  Json bad =
      service_->post("/api/profiler/explain", {{"connection", profile()}, {"query", "SELECT * FROM nope"}}).json();
  EXPECT_FALSE(bad["success"]);
  EXPECT_NE(bad["error"].get<std::string>().find("no such table"), std::string::npos);
}

TEST_F(SqliteCalls, ConnectionCallsNeverCreateFiles) {
  Json saved = service_->post("/api/connections", profile()).json();
  ASSERT_TRUE(saved["success"]) << saved.dump();
  const std::string id = saved["id"];
  Json list = service_->get("/api/connections").json();
  bool listed = false;
  for (const auto& p : list) listed = listed || p["id"] == id;
  EXPECT_TRUE(listed);

  Json ok = service_->post("/api/connections/test", profile()).json();
  EXPECT_TRUE(ok["success"]) << ok.dump();
  EXPECT_EQ(ok["version"].get<std::string>().rfind("3.", 0), 0u);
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

  EXPECT_EQ(service_->post("/api/databases", profile()).json()["databases"], Json::array({"main"}));

  Json after_delete = service_->post("/api/connections/delete", {{"id", id}}).json();
  ASSERT_TRUE(after_delete["success"]);
  for (const auto& p : after_delete["connections"]) EXPECT_NE(p["id"], id);
}

}  // namespace
