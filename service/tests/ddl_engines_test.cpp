// The table designer's round trip on real engines through the real service: preview → execute →
// read the structure back; renames keep their data; failures leave the table as it was.
#include "support.h"

#include <gtest/gtest.h>

#include <random>

using namespace zorva;
using namespace zorva::test;

namespace {

struct Engine {
  std::string name;  // "sqlite" / "mysql" / "postgres"
  Json profile;
  std::string database;  // where the table lives
};

class DdlOnEngines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new Service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    file_ = make_sqlite_file(dir_.path(), "design.sqlite", "CREATE TABLE keep_me (x INTEGER);");
    engines_.push_back({"sqlite",
                        Json{{"name", "d"}, {"type", "sqlite"}, {"filePath", file_.string()}, {"database", "main"}},
                        "main"});
    const MariaDb db = test_mariadb();
    if (db.available()) {
      schema_ = "zd_" + std::to_string(std::random_device{}() % 1000000);
      Json made = service_->query(db.profile(), "CREATE DATABASE `" + schema_ + "` CHARACTER SET utf8mb4;");
      ASSERT_TRUE(made["success"]) << made.dump();
      engines_.push_back({"mysql", db.profile(), schema_});
    }
    const Postgres pg = test_postgres();
    if (pg.available()) {
      pg_schema_ = "zd_" + std::to_string(std::random_device{}() % 1000000);
      pg.psql("CREATE SCHEMA " + pg_schema_);
      engines_.push_back({"postgres", pg.profile(), pg_schema_});
    }
  }
  void TearDown() override {
    const MariaDb db = test_mariadb();
    if (db.available() && !schema_.empty()) service_->query(db.profile(), "DROP DATABASE IF EXISTS `" + schema_ + "`");
    const Postgres pg = test_postgres();
    if (pg.available() && !pg_schema_.empty()) pg.psql("DROP SCHEMA IF EXISTS " + pg_schema_ + " CASCADE");
  }

  Json preview(const Engine& e, const char* path, Json body) {
    body["database"] = e.database;
    body["dialect"] = e.name;
    return service_->post(std::string("/api/ddl/") + path, body).json();
  }
  Json execute(const Engine& e, const std::string& ddl, Json extra = Json::object()) {
    extra["connection"] = e.profile;
    extra["database"] = e.database;
    extra["ddl"] = ddl;
    return service_->post("/api/ddl/execute", extra).json();
  }
  Json structure(const Engine& e, const std::string& table) {
    return service_
        ->post("/api/schema/table/structure",
               {{"connection", e.profile}, {"database", e.database}, {"tableName", table}})
        .json();
  }
  // SHOW INDEX rows → designer indexes (loaded: with their original names).
  static Json designer_indexes(const Json& rows) {
    Json out = Json::array();
    for (const auto& r : rows) {
      const std::string name = r["Key_name"];
      Json* found = nullptr;
      for (auto& i : out)
        if (i["name"] == name) found = &i;
      if (found) {
        (*found)["columns"].push_back(r["Column_name"]);
        continue;
      }
      const bool unique = r["Non_unique"] == 0;
      out.push_back(Json{{"id", "idx_" + name},
                         {"name", name},
                         {"originalName", name},
                         {"columns", {r["Column_name"]}},
                         {"isUnique", unique},
                         {"type", name == "PRIMARY" || unique ? "UNIQUE" : "NORMAL"},
                         {"method", "BTREE"},
                         {"comment", ""}});
    }
    return out;
  }
  static std::vector<std::string> names(const Json& columns) {
    std::vector<std::string> out;
    for (const auto& c : columns) out.push_back(c["name"]);
    return out;
  }
  Json query(const Engine& e, const std::string& sql) { return service_->query(e.profile, sql, e.database); }

  static Service* service_;
  TempDir dir_;
  std::filesystem::path file_;
  std::string schema_, pg_schema_;
  std::vector<Engine> engines_;
};
Service* DdlOnEngines::service_ = nullptr;

const std::string kTable = "design `t` ü";

Json new_table_request() {
  return Json{
      {"tableName", kTable},
      {"columns",
       Json::array(
           {Json{{"id", "id"},
                 {"name", "id"},
                 {"dataType", "bigint"},
                 {"length", "20"},
                 {"isNullable", false},
                 {"isPrimaryKey", true},
                 {"isAutoIncrement", true}},
            Json{{"id", "c1"},
                 {"name", "full name"},
                 {"dataType", "varchar"},
                 {"length", "60"},
                 {"isNullable", false},
                 {"defaultValue", "O'Brien \\ x"}},
            Json{{"id", "c2"}, {"name", "city"}, {"dataType", "varchar"}, {"length", "40"}, {"isNullable", true}}})},
      {"indexes", Json::array({Json{{"id", "idx_PRIMARY"},
                                    {"name", "PRIMARY"},
                                    {"columns", {"id"}},
                                    {"isUnique", true},
                                    {"type", "UNIQUE"},
                                    {"method", "BTREE"}},
                               Json{{"id", "idx_1"},
                                    {"name", "idx city"},
                                    {"columns", {"city"}},
                                    {"isUnique", false},
                                    {"type", "NORMAL"},
                                    {"method", "BTREE"}}})},
      {"charset", "utf8mb4"},
      {"tableComment", "made by the designer"}};
}

TEST_F(DdlOnEngines, CreateThenAlterKeepsTheData) {
  for (const auto& e : engines_) {
    SCOPED_TRACE(e.name);
    Json created = preview(e, "create-preview", new_table_request());
    ASSERT_TRUE(created["success"]) << created.dump();
    Json ran = execute(e, created["ddl"]);
    ASSERT_TRUE(ran["success"]) << ran.dump() << created["ddl"];
    Json inserted = query(e, "INSERT INTO `" + e.database +
                                 "`.`design ``t`` ü` (`full name`, city) VALUES ('Ayu ü', 'Bandung'), ('Budi', NULL)");
    ASSERT_TRUE(inserted["success"]) << inserted.dump();

    Json loaded = structure(e, kTable);
    ASSERT_TRUE(loaded["success"]) << loaded.dump();
    EXPECT_EQ(names(loaded["columns"]), (std::vector<std::string>{"id", "full name", "city"}));
    const Json original_indexes = designer_indexes(loaded["indexes"]);

    // Rename, move city first, widen the renamed column, add a column, swap the index for a unique one.
    Json updated = loaded["columns"];
    updated[1]["name"] = "name ü";
    updated[1]["dataType"] = "varchar";
    updated[1]["length"] = "80";
    updated = Json::array({updated[2], updated[0], updated[1]});
    updated.push_back(
        Json{{"id", "col_9"}, {"name", "note"}, {"dataType", "text"}, {"isNullable", true}, {"nullable", true}});
    Json updated_indexes = Json::array();
    for (const auto& i : original_indexes)
      if (i["name"] == "PRIMARY") updated_indexes.push_back(i);
    updated_indexes.push_back(Json{{"id", "idx_2"},
                                   {"name", "uq_name"},
                                   {"columns", {"name ü"}},
                                   {"isUnique", true},
                                   {"type", "UNIQUE"},
                                   {"method", "BTREE"}});
    Json alter = preview(e, "alter-preview",
                         {{"tableName", kTable},
                          {"originalColumns", loaded["columns"]},
                          {"updatedColumns", updated},
                          {"originalIndexes", original_indexes},
                          {"updatedIndexes", updated_indexes}});
    ASSERT_TRUE(alter["success"]) << alter.dump();
    ran = execute(e, alter["ddl"]);
    ASSERT_TRUE(ran["success"]) << ran.dump() << alter["ddl"];

    Json reread = structure(e, kTable);
    ASSERT_TRUE(reread["success"]) << reread.dump();
    // PostgreSQL cannot move a column: the preview says so and the others keep their places.
    if (e.name == "postgres") {
      EXPECT_EQ(names(reread["columns"]), (std::vector<std::string>{"id", "name ü", "city", "note"})) << alter["ddl"];
      EXPECT_NE(alter["ddl"].get<std::string>().find("cannot change the order"), std::string::npos);
    } else {
      EXPECT_EQ(names(reread["columns"]), (std::vector<std::string>{"city", "id", "name ü", "note"})) << alter["ddl"];
    }
    Json rows = query(e, "SELECT `name ü` AS n, city FROM `" + e.database + "`.`design ``t`` ü` ORDER BY id");
    ASSERT_TRUE(rows["success"]) << rows.dump();
    EXPECT_EQ(rows["rows"][0]["n"], "Ayu ü");
    EXPECT_EQ(rows["rows"][1]["city"], nullptr);
    Json unique_index = designer_indexes(reread["indexes"]);
    bool has_unique = false;
    for (const auto& i : unique_index) has_unique = has_unique || (i["name"] == "uq_name" && i["isUnique"] == true);
    EXPECT_TRUE(has_unique) << reread["indexes"].dump();

    // The re-read structure against itself is no change at all.
    Json same = preview(e, "alter-preview",
                        {{"tableName", kTable},
                         {"originalColumns", reread["columns"]},
                         {"updatedColumns", reread["columns"]},
                         {"originalIndexes", unique_index},
                         {"updatedIndexes", unique_index}});
    EXPECT_EQ(same["ddl"], "-- No changes detected");

    // A change the database refuses half way leaves the table and its rows as they were.
    Json refused = reread["columns"];
    refused.push_back(
        Json{{"id", "col_10"}, {"name", "must"}, {"dataType", "int"}, {"isNullable", false}, {"nullable", false}});
    refused[0]["dataType"] = "varchar";
    // MariaDB refuses the length; SQLite the NOT NULL copy; PostgreSQL the NOT NULL column without a default.
    refused[0]["length"] = e.name == "mysql" ? "99999999" : "50";
    Json bad = preview(e, "alter-preview",
                       {{"tableName", kTable},
                        {"originalColumns", reread["columns"]},
                        {"updatedColumns", refused},
                        {"originalIndexes", unique_index},
                        {"updatedIndexes", unique_index}});
    ASSERT_TRUE(bad["success"]) << bad.dump();
    if (e.name == "sqlite") {
      // SQLite adds the NOT NULL column with no default through the rebuild, whose copy fails.
      EXPECT_NE(bad["ddl"].get<std::string>().find("INSERT INTO"), std::string::npos);
    }
    ran = execute(e, bad["ddl"]);
    EXPECT_FALSE(ran["success"]) << bad["ddl"];
    EXPECT_FALSE(ran["error"].get<std::string>().empty());
    Json after = structure(e, kTable);
    EXPECT_EQ(names(after["columns"]), names(reread["columns"]));
    Json count = query(e, "SELECT COUNT(*) AS n FROM `" + e.database + "`.`design ``t`` ü`");
    EXPECT_EQ(count["rows"][0]["n"], 2);
  }
  // SQLite: read the file itself.
  auto rows = sqlite_rows(file_, "SELECT \"name ü\" FROM \"design `t` ü\" ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "Ayu ü");
  EXPECT_EQ(sqlite_rows(file_, "SELECT count(*) FROM sqlite_master WHERE name LIKE '_zorva_new%'")[0][0], "0");
  EXPECT_EQ(sqlite_rows(file_, "PRAGMA foreign_keys")[0][0], "0");  // a fresh handle: the file keeps no pragma
  // PostgreSQL: read back with psql.
  const Postgres pg = test_postgres();
  if (pg.available()) {
    auto pg_rows = pg.psql("SELECT \"name ü\", city FROM " + pg_schema_ + ".\"design `t` ü\" ORDER BY id");
    ASSERT_EQ(pg_rows.size(), 2u);
    EXPECT_EQ(pg_rows[0][0], "Ayu ü");
    EXPECT_EQ(pg_rows[1][1], "<NULL>");
    EXPECT_EQ(pg.psql("SELECT obj_description('" + pg_schema_ + ".\"design `t` ü\"'::regclass, 'pg_class')")[0][0],
              "made by the designer");
    EXPECT_EQ(pg.psql("SELECT is_identity FROM information_schema.columns WHERE table_schema = '" + pg_schema_ +
                      "' AND column_name = 'id'")[0][0],
              "YES");
  }
}

TEST_F(DdlOnEngines, PostgresTypeDefaultNullKeyAndCommentChanges) {
  const Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL server";
  const Engine& e = engines_.back();
  ASSERT_EQ(e.name, "postgres");
  Json request{
      {"tableName", "items"},
      {"columns",
       Json::array(
           {Json{{"id", "a"}, {"name", "code"}, {"dataType", "varchar"}, {"length", "10"}, {"isNullable", false}},
            Json{{"id", "b"},
                 {"name", "qty"},
                 {"dataType", "varchar"},
                 {"length", "10"},
                 {"isNullable", true},
                 {"defaultValue", "1"},
                 {"comment", "C:\\ it's"}}})},
      {"indexes", Json::array()}};
  Json created = preview(e, "create-preview", request);
  ASSERT_TRUE(created["success"]) << created.dump();
  ASSERT_TRUE(execute(e, created["ddl"])["success"]) << created["ddl"];
  pg.psql("INSERT INTO " + pg_schema_ + ".items VALUES ('a', '7'), ('b', '8')");
  EXPECT_EQ(pg.psql("SELECT col_description('" + pg_schema_ + ".items'::regclass, 2)")[0][0], "C:\\ it's");

  // qty: text → integer (the rows convert), no default, NOT NULL, comment cleared; code becomes the key
  // and an identity column is added with its own key values.
  Json loaded = structure(e, "items");
  Json updated = loaded["columns"];
  updated[1]["dataType"] = "int";
  updated[1]["length"] = "";
  updated[1]["defaultValue"] = "";
  updated[1]["nullable"] = false;
  updated[1]["isNullable"] = false;
  updated[1]["comment"] = "";
  Json keyed = Json::array(
      {Json{{"id", "k"}, {"name", "PRIMARY"}, {"columns", {"code"}}, {"isUnique", true}, {"type", "UNIQUE"}},
       Json{{"id", "i"}, {"name", "idx qty"}, {"columns", {"qty"}}, {"type", "NORMAL"}, {"comment", "by qty"}}});
  Json alter = preview(e, "alter-preview",
                       {{"tableName", "items"},
                        {"originalColumns", loaded["columns"]},
                        {"updatedColumns", updated},
                        {"originalIndexes", Json::array()},
                        {"updatedIndexes", keyed}});
  ASSERT_TRUE(alter["success"]) << alter.dump();
  Json ran = execute(e, alter["ddl"]);
  ASSERT_TRUE(ran["success"]) << ran.dump() << alter["ddl"];
  auto cols = pg.psql(
      "SELECT column_name, data_type, is_nullable, COALESCE(column_default, '-') FROM information_schema.columns "
      "WHERE table_schema = '" +
      pg_schema_ + "' AND table_name = 'items' ORDER BY ordinal_position");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[1], (std::vector<std::string>{"qty", "integer", "NO", "-"}));
  EXPECT_EQ(pg.psql("SELECT SUM(qty) FROM " + pg_schema_ + ".items")[0][0], "15");
  EXPECT_EQ(pg.psql("SELECT col_description('" + pg_schema_ + ".items'::regclass, 2)")[0][0], "<NULL>");
  EXPECT_EQ(pg.psql("SELECT obj_description(to_regclass('" + pg_schema_ + ".\"idx qty\"'), 'pg_class')")[0][0],
            "by qty");

  // Then the key moves to a new identity column, which numbers the rows already there.
  loaded = structure(e, "items");
  updated = loaded["columns"];
  updated.push_back(
      Json{{"id", "n"}, {"name", "id"}, {"dataType", "bigint"}, {"isNullable", false}, {"isAutoIncrement", true}});
  Json original_indexes = designer_indexes(loaded["indexes"]);
  Json new_indexes = original_indexes;
  for (auto& i : new_indexes)
    if (i["name"] == "PRIMARY") i["columns"] = Json::array({"id"});
  alter = preview(e, "alter-preview",
                  {{"tableName", "items"},
                   {"originalColumns", loaded["columns"]},
                   {"updatedColumns", updated},
                   {"originalIndexes", original_indexes},
                   {"updatedIndexes", new_indexes}});
  ASSERT_TRUE(alter["success"]) << alter.dump();
  ran = execute(e, alter["ddl"]);
  ASSERT_TRUE(ran["success"]) << ran.dump() << alter["ddl"];
  EXPECT_EQ(pg.psql("SELECT string_agg(a.attname, ',') FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                    "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = '" +
                    pg_schema_ + ".items'::regclass AND i.indisprimary")[0][0],
            "id");
  EXPECT_EQ(pg.psql("SELECT COUNT(DISTINCT id) FROM " + pg_schema_ + ".items")[0][0], "2");
  pg.psql("INSERT INTO " + pg_schema_ + ".items (code, qty) VALUES ('c', 1)");
  EXPECT_EQ(pg.psql("SELECT COUNT(DISTINCT id) FROM " + pg_schema_ + ".items")[0][0], "3");
  // Re-read against itself: nothing to do.
  loaded = structure(e, "items");
  Json same = preview(e, "alter-preview",
                      {{"tableName", "items"},
                       {"originalColumns", loaded["columns"]},
                       {"updatedColumns", loaded["columns"]},
                       {"originalIndexes", designer_indexes(loaded["indexes"])},
                       {"updatedIndexes", designer_indexes(loaded["indexes"])}});
  EXPECT_EQ(same["ddl"], "-- No changes detected");

  // A rename, then a column the rows refuse (NOT NULL, no default): the script's transaction is rolled
  // back, the rename with it, and the connection serves the next request.
  Json failing = loaded["columns"];
  failing[0]["name"] = "sku";
  failing.push_back(Json{{"id", "m"}, {"name", "must"}, {"dataType", "int"}, {"nullable", false}});
  Json bad = preview(e, "alter-preview",
                     {{"tableName", "items"},
                      {"originalColumns", loaded["columns"]},
                      {"updatedColumns", failing},
                      {"originalIndexes", designer_indexes(loaded["indexes"])},
                      {"updatedIndexes", designer_indexes(loaded["indexes"])}});
  ASSERT_EQ(bad["ddl"].get<std::string>().rfind("BEGIN;", 0), 0u) << bad.dump();
  for (int i = 0; i < 3; ++i) {
    ran = execute(e, bad["ddl"]);
    EXPECT_FALSE(ran["success"]);
    EXPECT_NE(ran.value("error", "").find("Statement 3 of"), std::string::npos) << ran.dump();
  }
  EXPECT_EQ(pg.psql("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns "
                    "WHERE table_schema = '" +
                    pg_schema_ + "' AND table_name = 'items'")[0][0],
            "code,qty,id");
  Json count = query(e, "SELECT COUNT(*) AS n FROM items");
  ASSERT_TRUE(count["success"]) << count.dump();
}

TEST_F(DdlOnEngines, ExecuteRunsInTheGivenDatabase) {
  const MariaDb db = test_mariadb();
  if (!db.available()) GTEST_SKIP() << "no MariaDB server";
  const Engine& e = engines_[1];
  Json ran = execute(e, "CREATE OR REPLACE VIEW `v` AS SELECT 1 AS one");
  ASSERT_TRUE(ran["success"]) << ran.dump();
  Json ddl =
      service_->post("/api/schema/view/ddl", {{"connection", e.profile}, {"database", e.database}, {"viewName", "v"}})
          .json();
  ASSERT_TRUE(ddl["success"]) << ddl.dump();
  EXPECT_NE(ddl["ddl"].get<std::string>().find("`" + e.database + "`.`v`"), std::string::npos);
  Json broken = execute(e, "CREATE OR REPLACE VIEW `v` AS SELEC 2");
  EXPECT_FALSE(broken["success"]);
  EXPECT_EQ(query(e, "SELECT one FROM v")["rows"][0]["one"], 1);
}

TEST_F(DdlOnEngines, PostgresViewTextRunsInItsSchemaAndReplacesTheView) {
  const Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL server";
  const Engine& e = engines_.back();
  ASSERT_EQ(e.name, "postgres");
  Json ran = execute(e, "CREATE OR REPLACE VIEW v AS SELECT 1 AS one");
  ASSERT_TRUE(ran["success"]) << ran.dump();
  EXPECT_EQ(pg.psql("SELECT one FROM " + pg_schema_ + ".v")[0][0], "1");
  Json ddl =
      service_->post("/api/schema/view/ddl", {{"connection", e.profile}, {"database", e.database}, {"viewName", "v"}})
          .json();
  ASSERT_TRUE(ddl["success"]) << ddl.dump();
  ran = execute(e, ddl["ddl"]);
  EXPECT_TRUE(ran["success"]) << ran.dump() << ddl["ddl"];
  Json broken = execute(e, "CREATE OR REPLACE VIEW v AS SELEC 2");
  EXPECT_FALSE(broken["success"]);
  EXPECT_EQ(pg.psql("SELECT one FROM " + pg_schema_ + ".v")[0][0], "1");
}

TEST_F(DdlOnEngines, FailedRoutineSaveRestoresTheOldDefinition) {
  const MariaDb db = test_mariadb();
  if (!db.available()) GTEST_SKIP() << "no MariaDB server";
  const Engine& e = engines_[1];
  ASSERT_TRUE(execute(
      e, "CREATE PROCEDURE `p q`(IN a INT)\nBEGIN\n  SELECT a + 1 AS r;\n  SELECT a + 2 AS s;\nEND")["success"]);
  const std::string drop = "DROP PROCEDURE IF EXISTS `" + e.database + "`.`p q`;\n";
  Json failed = execute(e, drop + "CREATE PROCEDURE `p q`(IN a INT)\nBEGIN\n  SELEC a;\nEND",
                        {{"routineName", "p q"}, {"routineType", "PROCEDURE"}});
  EXPECT_FALSE(failed["success"]);
  EXPECT_NE(failed["error"].get<std::string>().find("was restored"), std::string::npos) << failed.dump();
  Json call = query(e, "CALL `p q`(1)");
  ASSERT_TRUE(call["success"]) << call.dump();
  EXPECT_EQ(call["rows"][0]["r"], 2);

  Json saved = execute(e, drop + "CREATE PROCEDURE `p q`(IN a INT)\nBEGIN\n  SELECT a * 10 AS r;\nEND",
                       {{"routineName", "p q"}, {"routineType", "PROCEDURE"}});
  ASSERT_TRUE(saved["success"]) << saved.dump();
  EXPECT_EQ(query(e, "CALL `p q`(2)")["rows"][0]["r"], 20);
  Json wrong_type = execute(e, "SELECT 1", {{"routineName", "p q"}, {"routineType", "PROCEDURE; DROP"}});
  EXPECT_FALSE(wrong_type["success"]);
}

}  // namespace
