// The table designer's round trip on real engines through the real service: preview → execute →
// read the structure back; renames keep their data; failures leave the table as it was.
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

// The designer's calls on one engine, in a database of the test's own.
class DdlFixture : public SharedService<DdlFixture> {
 protected:
  // Skips the test when the engine was not started.
  void open(const Engine& e) {
    if (!e.available()) GTEST_SKIP() << e.unavailable;
    scratch_ = std::make_unique<Scratch>(e, "zd");
    database_ = scratch_->database();
  }
  const Engine& engine() const { return scratch_->engine(); }

  Json preview(const char* path, Json body) {
    body["database"] = database_;
    body["dialect"] = engine().type;
    return service_->post(std::string("/api/ddl/") + path, body).json();
  }
  Json execute(const std::string& ddl, Json extra = Json::object()) {
    extra["connection"] = scratch_->profile();
    extra["database"] = database_;
    extra["ddl"] = ddl;
    return service_->post("/api/ddl/execute", extra).json();
  }
  Json structure(const std::string& table) {
    return service_
        ->post("/api/schema/table/structure",
               {{"connection", scratch_->profile()}, {"database", database_}, {"tableName", table}})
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
  Json query(const std::string& sql) { return service_->query(scratch_->profile(), sql, database_); }
  // A name quoted for the engine's own client.
  std::string native_name(const std::string& name) const {
    const char q = engine().quote;
    std::string out(1, q);
    for (char c : name) {
      if (c == q) out += c;
      out += c;
    }
    return out + q;
  }

  std::unique_ptr<Scratch> scratch_;
  std::string database_;  // where the table lives
};

class DdlOnEngines : public DdlFixture, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override { open(GetParam()); }
};

class DdlOnMariaDb : public DdlFixture {
 protected:
  void SetUp() override { open(zorva::test::engine(EngineId::MariaDb)); }
};

class DdlOnPostgres : public DdlFixture {
 protected:
  void SetUp() override { open(zorva::test::engine(EngineId::Postgres)); }
  std::string pg_schema() const { return database_; }
};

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

TEST_P(DdlOnEngines, CreateThenAlterKeepsTheData) {
  Json created = preview("create-preview", new_table_request());
  ASSERT_TRUE(created["success"]) << created.dump();
  Json ran = execute(created["ddl"]);
  ASSERT_TRUE(ran["success"]) << ran.dump() << created["ddl"];
  Json inserted = query("INSERT INTO `" + database_ +
                        "`.`design ``t`` ü` (`full name`, city) VALUES ('Ayu ü', 'Bandung'), ('Budi', NULL)");
  ASSERT_TRUE(inserted["success"]) << inserted.dump();

  Json loaded = structure(kTable);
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
  Json alter = preview("alter-preview", {{"tableName", kTable},
                                         {"originalColumns", loaded["columns"]},
                                         {"updatedColumns", updated},
                                         {"originalIndexes", original_indexes},
                                         {"updatedIndexes", updated_indexes}});
  ASSERT_TRUE(alter["success"]) << alter.dump();
  ran = execute(alter["ddl"]);
  ASSERT_TRUE(ran["success"]) << ran.dump() << alter["ddl"];

  Json reread = structure(kTable);
  ASSERT_TRUE(reread["success"]) << reread.dump();
  // PostgreSQL cannot move a column: the preview says so and the others keep their places.
  if (!engine().can_reorder_columns) {
    EXPECT_EQ(names(reread["columns"]), (std::vector<std::string>{"id", "name ü", "city", "note"})) << alter["ddl"];
    EXPECT_NE(alter["ddl"].get<std::string>().find("cannot change the order"), std::string::npos);
  } else {
    EXPECT_EQ(names(reread["columns"]), (std::vector<std::string>{"city", "id", "name ü", "note"})) << alter["ddl"];
  }
  Json rows = query("SELECT `name ü` AS n, city FROM `" + database_ + "`.`design ``t`` ü` ORDER BY id");
  ASSERT_TRUE(rows["success"]) << rows.dump();
  EXPECT_EQ(rows["rows"][0]["n"], "Ayu ü");
  EXPECT_EQ(rows["rows"][1]["city"], nullptr);
  Json unique_index = designer_indexes(reread["indexes"]);
  bool has_unique = false;
  for (const auto& i : unique_index) has_unique = has_unique || (i["name"] == "uq_name" && i["isUnique"] == true);
  EXPECT_TRUE(has_unique) << reread["indexes"].dump();

  // The re-read structure against itself is no change at all.
  Json same = preview("alter-preview", {{"tableName", kTable},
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
  refused[0]["length"] = engine().refused_length;
  Json bad = preview("alter-preview", {{"tableName", kTable},
                                       {"originalColumns", reread["columns"]},
                                       {"updatedColumns", refused},
                                       {"originalIndexes", unique_index},
                                       {"updatedIndexes", unique_index}});
  ASSERT_TRUE(bad["success"]) << bad.dump();
  if (engine().one_database_per_file) {
    // SQLite adds the NOT NULL column with no default through the rebuild, whose copy fails.
    EXPECT_NE(bad["ddl"].get<std::string>().find("INSERT INTO"), std::string::npos);
  }
  ran = execute(bad["ddl"]);
  EXPECT_FALSE(ran["success"]) << bad["ddl"];
  EXPECT_FALSE(ran["error"].get<std::string>().empty());
  Json after = structure(kTable);
  EXPECT_EQ(names(after["columns"]), names(reread["columns"]));
  Json count = query("SELECT COUNT(*) AS n FROM `" + database_ + "`.`design ``t`` ü`");
  EXPECT_EQ(count["rows"][0]["n"], 2);
  // Read back with the engine's own client.
  const std::string table = native_name("design `t` ü");
  EXPECT_EQ(scratch_->native("SELECT " + native_name("name ü") + ", city FROM " + table + " ORDER BY id"),
            Rows({{"Ayu ü", "Bandung"}, {"Budi", "<NULL>"}}));
  if (engine().one_database_per_file) {
    // SQLite alters by rebuilding the table: no rebuild copy is left, and the file keeps no pragma.
    EXPECT_EQ(scratch_->native("SELECT count(*) FROM sqlite_master WHERE name LIKE '_zorva_new%'"), Rows({{"0"}}));
    EXPECT_EQ(scratch_->native("PRAGMA foreign_keys"), Rows({{"0"}}));
  }
  // What the engine's own catalogue says of the table beyond its columns (its comment, its identity key).
  for (const auto& read : engine().designed_table_reads)
    EXPECT_EQ(scratch_->native(Engine::fill(read[0], {{"table", table}, {"db", database_}})), Rows({{read[1]}}))
        << read[0];
}

// The designer keeps the indexes it did not touch as they were loaded; a rename of one of their columns
// together with other changes (which SQLite makes by rebuilding the table) carries into the index.
TEST_P(DdlOnEngines, RenamingAnIndexedColumnAmongOtherChangesKeepsItsIndex) {
  Json created = preview("create-preview", new_table_request());
  ASSERT_TRUE(created["success"]) << created.dump();
  ASSERT_TRUE(execute(created["ddl"])["success"]);
  ASSERT_TRUE(query("INSERT INTO `" + database_ + "`.`design ``t`` ü` (`full name`, city) VALUES ('Ayu', 'Medan')")
                  .value("success", false));
  Json loaded = structure(kTable);
  ASSERT_TRUE(loaded["success"]) << loaded.dump();
  const Json indexes = designer_indexes(loaded["indexes"]);
  Json updated = loaded["columns"];
  updated[2]["name"] = "town";
  updated[1]["length"] = "90";  // another edit of the same session
  updated.push_back(Json{{"id", "col_9"}, {"name", "note"}, {"dataType", "text"}, {"isNullable", true}});
  Json alter = preview("alter-preview", {{"tableName", kTable},
                                         {"originalColumns", loaded["columns"]},
                                         {"updatedColumns", updated},
                                         {"originalIndexes", indexes},
                                         {"updatedIndexes", indexes}});
  ASSERT_TRUE(alter["success"]) << alter.dump();
  const std::string ddl = alter["ddl"];
  EXPECT_NE(ddl.find("note"), std::string::npos) << "every edit of the session is in the preview: " << ddl;
  Json ran = execute(ddl);
  ASSERT_TRUE(ran["success"]) << ran.dump() << ddl;
  EXPECT_EQ(scratch_->native(Engine::fill(engine().index_columns_sql, {{"index", "idx city"}, {"db", database_}})),
            Rows({{"town"}}))
      << ddl;
  EXPECT_EQ(scratch_->native("SELECT " + native_name("full name") + ", town FROM " + native_name("design `t` ü")),
            Rows({{"Ayu", "Medan"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, DdlOnEngines, ::testing::ValuesIn(engines()), engine_name);

TEST_F(DdlOnPostgres, TypeDefaultNullKeyAndCommentChanges) {
  const Postgres pg = test_postgres();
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
  Json created = preview("create-preview", request);
  ASSERT_TRUE(created["success"]) << created.dump();
  ASSERT_TRUE(execute(created["ddl"])["success"]) << created["ddl"];
  pg.psql("INSERT INTO " + database_ + ".items VALUES ('a', '7'), ('b', '8')");
  EXPECT_EQ(pg.psql("SELECT col_description('" + database_ + ".items'::regclass, 2)")[0][0], "C:\\ it's");

  // qty: text → integer (the rows convert), no default, NOT NULL, comment cleared; code becomes the key
  // and an identity column is added with its own key values.
  Json loaded = structure("items");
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
  Json alter = preview("alter-preview", {{"tableName", "items"},
                                         {"originalColumns", loaded["columns"]},
                                         {"updatedColumns", updated},
                                         {"originalIndexes", Json::array()},
                                         {"updatedIndexes", keyed}});
  ASSERT_TRUE(alter["success"]) << alter.dump();
  Json ran = execute(alter["ddl"]);
  ASSERT_TRUE(ran["success"]) << ran.dump() << alter["ddl"];
  auto cols = pg.psql(
      "SELECT column_name, data_type, is_nullable, COALESCE(column_default, '-') FROM information_schema.columns "
      "WHERE table_schema = '" +
      database_ + "' AND table_name = 'items' ORDER BY ordinal_position");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[1], (std::vector<std::string>{"qty", "integer", "NO", "-"}));
  EXPECT_EQ(pg.psql("SELECT SUM(qty) FROM " + database_ + ".items")[0][0], "15");
  EXPECT_EQ(pg.psql("SELECT col_description('" + database_ + ".items'::regclass, 2)")[0][0], "<NULL>");
  EXPECT_EQ(pg.psql("SELECT obj_description(to_regclass('" + database_ + ".\"idx qty\"'), 'pg_class')")[0][0],
            "by qty");

  // Then the key moves to a new identity column, which numbers the rows already there.
  loaded = structure("items");
  updated = loaded["columns"];
  updated.push_back(
      Json{{"id", "n"}, {"name", "id"}, {"dataType", "bigint"}, {"isNullable", false}, {"isAutoIncrement", true}});
  Json original_indexes = designer_indexes(loaded["indexes"]);
  Json new_indexes = original_indexes;
  for (auto& i : new_indexes)
    if (i["name"] == "PRIMARY") i["columns"] = Json::array({"id"});
  alter = preview("alter-preview", {{"tableName", "items"},
                                    {"originalColumns", loaded["columns"]},
                                    {"updatedColumns", updated},
                                    {"originalIndexes", original_indexes},
                                    {"updatedIndexes", new_indexes}});
  ASSERT_TRUE(alter["success"]) << alter.dump();
  ran = execute(alter["ddl"]);
  ASSERT_TRUE(ran["success"]) << ran.dump() << alter["ddl"];
  EXPECT_EQ(pg.psql("SELECT string_agg(a.attname, ',') FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                    "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = '" +
                    database_ + ".items'::regclass AND i.indisprimary")[0][0],
            "id");
  EXPECT_EQ(pg.psql("SELECT COUNT(DISTINCT id) FROM " + database_ + ".items")[0][0], "2");
  pg.psql("INSERT INTO " + database_ + ".items (code, qty) VALUES ('c', 1)");
  EXPECT_EQ(pg.psql("SELECT COUNT(DISTINCT id) FROM " + database_ + ".items")[0][0], "3");
  // Re-read against itself: nothing to do.
  loaded = structure("items");
  Json same = preview("alter-preview", {{"tableName", "items"},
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
  Json bad = preview("alter-preview", {{"tableName", "items"},
                                       {"originalColumns", loaded["columns"]},
                                       {"updatedColumns", failing},
                                       {"originalIndexes", designer_indexes(loaded["indexes"])},
                                       {"updatedIndexes", designer_indexes(loaded["indexes"])}});
  ASSERT_EQ(bad["ddl"].get<std::string>().rfind("BEGIN;", 0), 0u) << bad.dump();
  for (int i = 0; i < 3; ++i) {
    ran = execute(bad["ddl"]);
    EXPECT_FALSE(ran["success"]);
    EXPECT_NE(ran.value("error", "").find("Statement 3 of"), std::string::npos) << ran.dump();
  }
  EXPECT_EQ(pg.psql("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns "
                    "WHERE table_schema = '" +
                    database_ + "' AND table_name = 'items'")[0][0],
            "code,qty,id");
  Json count = query("SELECT COUNT(*) AS n FROM items");
  ASSERT_TRUE(count["success"]) << count.dump();
}

TEST_F(DdlOnMariaDb, ExecuteRunsInTheGivenDatabase) {
  Json ran = execute("CREATE OR REPLACE VIEW `v` AS SELECT 1 AS one");
  ASSERT_TRUE(ran["success"]) << ran.dump();
  Json ddl = service_
                 ->post("/api/schema/view/ddl",
                        {{"connection", scratch_->profile()}, {"database", database_}, {"viewName", "v"}})
                 .json();
  ASSERT_TRUE(ddl["success"]) << ddl.dump();
  EXPECT_NE(ddl["ddl"].get<std::string>().find("`" + database_ + "`.`v`"), std::string::npos);
  Json broken = execute("CREATE OR REPLACE VIEW `v` AS SELEC 2");
  EXPECT_FALSE(broken["success"]);
  EXPECT_EQ(query("SELECT one FROM v")["rows"][0]["one"], 1);
}

TEST_F(DdlOnPostgres, ViewTextRunsInItsSchemaAndReplacesTheView) {
  const Postgres pg = test_postgres();
  Json ran = execute("CREATE OR REPLACE VIEW v AS SELECT 1 AS one");
  ASSERT_TRUE(ran["success"]) << ran.dump();
  EXPECT_EQ(pg.psql("SELECT one FROM " + database_ + ".v")[0][0], "1");
  Json ddl = service_
                 ->post("/api/schema/view/ddl",
                        {{"connection", scratch_->profile()}, {"database", database_}, {"viewName", "v"}})
                 .json();
  ASSERT_TRUE(ddl["success"]) << ddl.dump();
  ran = execute(ddl["ddl"]);
  EXPECT_TRUE(ran["success"]) << ran.dump() << ddl["ddl"];
  Json broken = execute("CREATE OR REPLACE VIEW v AS SELEC 2");
  EXPECT_FALSE(broken["success"]);
  EXPECT_EQ(pg.psql("SELECT one FROM " + database_ + ".v")[0][0], "1");
}

TEST_F(DdlOnMariaDb, FailedRoutineSaveRestoresTheOldDefinition) {
  ASSERT_TRUE(
      execute("CREATE PROCEDURE `p q`(IN a INT)\nBEGIN\n  SELECT a + 1 AS r;\n  SELECT a + 2 AS s;\nEND")["success"]);
  // The designer sends the edited definition alone: the service drops the routine before it.
  Json failed = execute("CREATE PROCEDURE `p q`(IN a INT)\nBEGIN\n  SELEC a;\nEND",
                        {{"routineName", "p q"}, {"routineType", "PROCEDURE"}});
  EXPECT_FALSE(failed["success"]);
  EXPECT_NE(failed["error"].get<std::string>().find("was restored"), std::string::npos) << failed.dump();
  Json call = query("CALL `p q`(1)");
  ASSERT_TRUE(call["success"]) << call.dump();
  EXPECT_EQ(call["rows"][0]["r"], 2);

  Json saved = execute("CREATE PROCEDURE `p q`(IN a INT)\nBEGIN\n  SELECT a * 10 AS r;\nEND",
                       {{"routineName", "p q"}, {"routineType", "PROCEDURE"}});
  ASSERT_TRUE(saved["success"]) << saved.dump();
  EXPECT_EQ(query("CALL `p q`(2)")["rows"][0]["r"], 20);
  Json wrong_type = execute("SELECT 1", {{"routineName", "p q"}, {"routineType", "PROCEDURE; DROP"}});
  EXPECT_FALSE(wrong_type["success"]);
}

}  // namespace
