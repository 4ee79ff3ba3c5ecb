// The calls every SQL engine answers alike, written once and run on each engine of the test table (a
// SQLite file, the MariaDB server and the PostgreSQL server the test script starts) through the real
// service; writes are read back with the engine's own client. What only one engine has is tested in
// that engine's own file.
#include "support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

class EngineCalls : public SharedService<EngineCalls, ::testing::TestWithParam<Engine>> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << GetParam().unavailable;
    scratch_ = std::make_unique<Scratch>(GetParam());
    scratch_->load_shop();
  }
  const Engine& engine() const { return scratch_->engine(); }
  const std::string& db() const { return scratch_->database(); }
  Json run(const std::string& sql) { return service_->query(scratch_->profile(), sql, db()); }
  // The workspace's own statements (its table editor's values).
  Json workspace(const std::string& sql) { return service_->query(scratch_->profile(), sql, db(), true); }
  Json call(const std::string& path, Json body) {
    body["connection"] = scratch_->profile();
    body["database"] = db();
    return service_->post("/api" + path, body).json();
  }
  // A name as the service quotes it in text it writes.
  std::string quoted(const std::string& name) const { return engine().quote + name + engine().quote; }
  // A text literal as the front end writes it for this engine: quotes doubled, and backslashes too where
  // the engine reads them as escapes.
  std::string literal(const std::string& text) const {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'' || (c == '\\' && engine().backslash_escapes)) out += c;
      out += c;
    }
    return out + "'";
  }
  std::string hex(const std::string& column) const {
    std::string sql = engine().to_hex;
    return sql.replace(sql.find('?'), 1, column);
  }

  std::unique_ptr<Scratch> scratch_;
};

TEST_P(EngineCalls, ConnectionTestGivesTheVersionAndTheServersRefusal) {
  Json ok = service_->post("/api/connections/test", scratch_->profile()).json();
  ASSERT_TRUE(ok["success"]) << ok.dump();
  EXPECT_FALSE(ok["version"].get<std::string>().empty());
  EXPECT_EQ(ok["version"].get<std::string>().rfind(engine().version_prefix, 0), 0u) << ok.dump();
  if (!*engine().wrong_password_error) return;  // a file has no login
  Json wrong = scratch_->profile();
  wrong.erase("id");
  wrong["password"] = "wrong";
  Json refused = service_->post("/api/connections/test", wrong).json();
  EXPECT_FALSE(refused["success"]);
  EXPECT_NE(refused.value("error", "").find(engine().wrong_password_error), std::string::npos) << refused.dump();
}

TEST_P(EngineCalls, DatabaseListHoldsTheUsersDatabasesOnly) {
  Json reply = service_->post("/api/databases", scratch_->profile()).json();
  ASSERT_TRUE(reply["success"]) << reply.dump();
  const std::string list = reply["databases"].dump();
  EXPECT_NE(list.find("\"" + db() + "\""), std::string::npos) << list;
  if (engine().one_database_per_file) {
    EXPECT_EQ(reply["databases"], Json::array({"main"}));
  }
  if (engine().databases_are_schemas) {
    EXPECT_NE(list.find("\"public\""), std::string::npos);
    for (const char* system : {"pg_catalog", "information_schema", "pg_toast"})
      EXPECT_EQ(list.find(system), std::string::npos) << system;
  }
}

TEST_P(EngineCalls, SchemaObjectsListTablesViewsAndRoutines) {
  run("ANALYZE TABLE `customers`");  // PostgreSQL counts rows from its statistics
  Json objects = call("/schema/objects", {});
  ASSERT_TRUE(objects["success"]) << objects.dump();
  EXPECT_EQ(objects["tables"][0]["name"], "customers");
  EXPECT_EQ(objects["tables"][1]["name"], "orders");
  if (engine().exact_row_counts) {
    EXPECT_EQ(objects["tables"][0]["rows"], 3);
  }
  if (engine().table_comments) {
    EXPECT_EQ(objects["tables"][0]["comment"], "people");
  }
  EXPECT_EQ(objects["views"], Json::array({{{"name", "big_orders"}}}));
  const bool routines = engine().shop_routines;
  EXPECT_EQ(objects["functions"], routines ? Json::array({{{"name", "order_total"}}}) : Json::array());
  EXPECT_EQ(objects["procedures"], routines ? Json::array({{{"name", "touch_orders"}}}) : Json::array());

  // Names only: the same lists in the same order, each entry its name alone.
  Json names = call("/schema/objects", {{"namesOnly", true}});
  Json expected = objects;
  for (auto& table : expected["tables"]) table = Json{{"name", table["name"]}};
  EXPECT_EQ(names, expected);
}

TEST_P(EngineCalls, TableStructureReadsColumnsKeysAndDefaults) {
  Json structure = call("/schema/table/structure", {{"tableName", "customers"}});
  ASSERT_TRUE(structure["success"]) << structure.dump();
  const Json& id = structure["columns"][0];
  EXPECT_EQ(id["autoIncrement"], true);
  EXPECT_EQ(id["primaryKey"], true);
  EXPECT_EQ(id["nullable"], false);
  const Json& name = structure["columns"][1];
  EXPECT_EQ(name["type"], engine().varchar_60);
  EXPECT_EQ(name["length"], 60);
  EXPECT_EQ(name["notNull"], true);
  EXPECT_EQ(structure["columns"][2]["key"], "UNI");
  EXPECT_EQ(structure["columns"][3]["key"], "MUL");
  EXPECT_EQ(structure["columns"][3]["defaultValue"], "Jakarta");  // the value, as on every engine
  EXPECT_EQ(structure["columns"][4]["defaultValue"], nullptr);
  EXPECT_EQ(structure["indexes"][0]["Key_name"], "PRIMARY");
  EXPECT_EQ(structure["indexes"][0]["Column_name"], "id");
  const std::string ddl = structure["ddl"];
  const std::string table = engine().one_database_per_file   ? "customers"
                            : engine().databases_are_schemas ? quoted(db()) + "." + quoted("customers")
                                                             : quoted("customers");
  EXPECT_NE(ddl.find("CREATE TABLE " + table), std::string::npos) << ddl;
  EXPECT_NE(ddl.find(engine().city_index_ddl), std::string::npos) << ddl;
  auto missing = service_->post("/api/schema/table/structure",
                                {{"connection", scratch_->profile()}, {"database", db()}, {"tableName", "nope"}});
  EXPECT_EQ(missing.status, 404) << missing.body;
}

// A table without a primary key has no key column, whatever its unique columns (MariaDB reports its first
// UNIQUE NOT NULL column as PRI): no column may read as the key, in the structure or the full schema.
TEST_P(EngineCalls, TableWithoutAPrimaryKeyHasNoKeyColumn) {
  scratch_->load("CREATE TABLE tags (code VARCHAR(10) NOT NULL UNIQUE, label VARCHAR(20));");
  Json structure = call("/schema/table/structure", {{"tableName", "tags"}});
  ASSERT_TRUE(structure["success"]) << structure.dump();
  for (const auto& column : structure["columns"]) {
    EXPECT_EQ(column["primaryKey"], false) << column.dump();
    EXPECT_EQ(column["isPrimaryKey"], false) << column.dump();
    EXPECT_NE(column["key"], "PRI") << column.dump();
  }
  EXPECT_EQ(structure["columns"][0]["key"], "UNI") << structure.dump();
  Json full = call("/schema/full", {});
  ASSERT_TRUE(full["success"]) << full.dump();
  for (const auto& column : full["tables"]["tags"]) EXPECT_NE(column.value("primaryKey", false), true) << column.dump();
  // The customers' real key still reads as one.
  EXPECT_EQ(call("/schema/table/structure", {{"tableName", "customers"}})["columns"][0]["primaryKey"], true);
}

TEST_P(EngineCalls, ViewTextReplacesTheViewWhenRun) {
  Json view = call("/schema/view/ddl", {{"viewName", "big_orders"}});
  ASSERT_TRUE(view["success"]) << view.dump();
  const std::string text = view["ddl"];
  const std::string head = "CREATE OR REPLACE VIEW " + quoted(db()) + "." + quoted("big_orders") + " AS ";
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_EQ(text.substr(head.size(), 6) == "SELECT" || text.substr(head.size(), 6) == "select", true) << text;
  EXPECT_TRUE(run(text)["success"]);
  // The text, edited, replaces the view.
  std::string changed = text;
  const auto at = changed.find("> 50");
  ASSERT_NE(at, std::string::npos) << text;
  changed.replace(at, 4, "> 100");
  Json replaced = run(changed);
  EXPECT_TRUE(replaced["success"]) << changed << replaced.dump();
  EXPECT_EQ(scratch_->native("SELECT count(*) FROM big_orders"), Rows({{"1"}}));
}

TEST_P(EngineCalls, FullSchemaGivesColumnsAndRelationships) {
  Json full = call("/schema/full", {});
  ASSERT_TRUE(full["success"]) << full.dump();
  EXPECT_EQ(full["tables"]["orders"][1]["name"], "customer_id");
  EXPECT_FALSE(full["tables"].contains("big_orders"));
  ASSERT_EQ(full["relationships"].size(), 1u) << full.dump();
  const Json& link = full["relationships"][0];
  EXPECT_EQ(link["fromTable"], "orders");
  EXPECT_EQ(link["fromColumn"], "customer_id");
  EXPECT_EQ(link["toTable"], "customers");
  EXPECT_EQ(link["toColumn"], "id");
}

// EXPLAIN through the service gives every engine's plan in the query tab's shape: a step per table with
// how it is read, the key it uses and the engine's own estimate, never one made up; a cost only where the
// engine reports one.
TEST_P(EngineCalls, ExplainGivesThePlanInTheQueryTabsShape) {
  if (*engine().plan_setup_sql) scratch_->load(engine().plan_setup_sql);
  Json version = service_->post("/api/connections/test", scratch_->profile()).json();
  for (const PlanStep& c : engine().plan_steps) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.table);
    Json plan = call("/profiler/explain", {{"query", c.query}});
    ASSERT_TRUE(plan["success"]) << plan.dump();
    const Json& block = plan["plan"]["query_block"];
    ASSERT_EQ(block["nested_loop"].size(), c.steps) << block.dump();
    EXPECT_FALSE(block.contains("table")) << "each table appears once in the plan";
    if (!engine().costless_versions) {
      EXPECT_TRUE(block["cost_info"]["query_cost"].is_string()) << block.dump();
    } else if (version.value("version", "").rfind(engine().costless_versions, 0) == 0) {
      EXPECT_FALSE(block.contains("cost_info")) << block.dump();
    }
    const Json* step = nullptr;
    for (const auto& s : block["nested_loop"])
      if (s["table"]["table_name"] == c.table) step = &s["table"];
    ASSERT_NE(step, nullptr) << block.dump();
    EXPECT_EQ((*step)["access_type"], c.access) << step->dump();
    if (*c.key) {
      EXPECT_EQ((*step)["key"], c.key) << step->dump();
      EXPECT_EQ(step->contains("key_len"), engine().plan_key_lengths) << step->dump();
    } else {
      EXPECT_FALSE(step->contains("key")) << step->dump();
    }
    const std::string rows = c.rows;
    if (rows == "none") {
      EXPECT_FALSE(step->contains("rows") || step->contains("rows_examined_per_scan")) << step->dump();
    } else if (rows == "some") {
      EXPECT_TRUE((*step)["rows"].is_number()) << step->dump();
    } else if (!rows.empty()) {
      EXPECT_EQ((*step)["rows_examined_per_scan"], std::stoi(rows)) << step->dump();
    }
  }
}

TEST_P(EngineCalls, ExplainOfAMissingTableGivesTheEnginesMessage) {
  Json bad = call("/profiler/explain", {{"query", "SELECT * FROM nowhere"}});
  EXPECT_FALSE(bad["success"]);
  EXPECT_NE(bad.value("error", "").find(engine().missing_table_error), std::string::npos) << bad.dump();
}

TEST_P(EngineCalls, TableDataEditsReadBackWithTheEnginesClient) {
  const std::string t = "`" + db() + "`.`customers`";
  Json insert = workspace("INSERT INTO " + t + " (`name`, `email`, `photo`) VALUES (" + literal("O'Brien") + ", " +
                          literal("C:\\dir\\") + ", 0x00FF10), (" + literal("'); DROP TABLE orders; --") + ", " +
                          literal("ends with \\") + ", X'CAFE'), (" + literal("😀 emoji") + ", NULL, NULL);");
  ASSERT_TRUE(insert["success"]) << insert.dump();
  EXPECT_EQ(insert["affectedRows"], 3);
  Json edit = run("UPDATE " + t + " SET `city` = " + literal("it's C:\\new\\") + " WHERE `id` = '4' LIMIT 1;");
  EXPECT_EQ(edit["affectedRows"], 1) << edit.dump();
  Json unset = run("UPDATE " + t + " SET `city` = 'Semarang' WHERE `city` IS NULL LIMIT 1;");
  EXPECT_EQ(unset["affectedRows"], 1) << unset.dump();
  EXPECT_EQ(scratch_->native("SELECT name, coalesce(email, '<none>'), coalesce(city, '<none>'), " + hex("photo") +
                             " FROM customers WHERE id >= 3 ORDER BY id"),
            Rows({{"Citra", "citra@example.com", "Semarang", "<NULL>"},
                  {"O'Brien", "C:\\dir\\", "it's C:\\new\\", "00ff10"},
                  {"'); DROP TABLE orders; --", "ends with \\", "Jakarta", "cafe"},
                  {"😀 emoji", "<none>", "Jakarta", "<NULL>"}}));
  EXPECT_EQ(scratch_->native("SELECT count(*) FROM orders"), Rows({{"3"}}));
  // Paging, a filter on a number column, sort.
  Json page =
      run("SELECT * FROM " + t + " WHERE `id` LIKE '%1%' OR `name` LIKE '%Brien%' ORDER BY `id` DESC LIMIT 0, 10;");
  ASSERT_TRUE(page["success"]) << page.dump();
  ASSERT_EQ(page["rows"].size(), 2u);
  EXPECT_EQ(page["rows"][0]["name"], "O'Brien");
  EXPECT_EQ(page["rows"][0]["photo"], "0x00FF10");
  EXPECT_EQ(page["rows"][1]["name"], "Ayu");
  // A delete of one row out of two equal ones: an engine with LIMIT on DELETE picks one; on PostgreSQL,
  // which has none, the filter decides the rows, and a filter that reaches more than the LIMIT is refused
  // with nothing deleted.
  ASSERT_TRUE(run("INSERT INTO " + t + " (`name`) VALUES ('twin'), ('twin');")["success"]);
  Json remove = run("DELETE FROM " + t + " WHERE `name` = 'twin' LIMIT 1;");
  EXPECT_EQ(remove["success"], engine().write_limits) << remove.dump();
  EXPECT_EQ(remove["affectedRows"], engine().write_limits ? 1 : 0);
  if (!engine().write_limits) {
    EXPECT_NE(remove.value("error", "").find("matches 2 rows, more than its LIMIT 1, so nothing was changed"),
              std::string::npos)
        << remove.dump();
  }
  EXPECT_EQ(scratch_->native("SELECT count(*) FROM customers WHERE name = 'twin'"),
            Rows({{engine().write_limits ? "1" : "2"}}));
}

TEST_P(EngineCalls, WritesReportTheRowsTheyFound) {
  // A grid edit is reported as failed when its UPDATE reaches no row, so a row found but left
  // unchanged (the value set to itself) must count as reached.
  struct Case {
    const char* sql;
    int affected;
  } cases[] = {
      {"UPDATE `customers` SET `city` = 'Bandung' WHERE `id` = 1 LIMIT 1;", 1},  // same value
      {"UPDATE `customers` SET `city` = 'Solo' WHERE `id` = 1 LIMIT 1;", 1},
      {"UPDATE `customers` SET `city` = 'Solo' WHERE `id` = 99 LIMIT 1;", 0},
      {"DELETE FROM `orders` WHERE `id` = 99 LIMIT 1;", 0},
  };
  for (const auto& c : cases) {
    Json reply = run(c.sql);
    ASSERT_TRUE(reply["success"]) << c.sql << reply.dump();
    EXPECT_EQ(reply["affectedRows"], c.affected) << c.sql;
  }
}

// The workspace's edit or delete of one row (oneRow) is kept only when it changed exactly that row: a key
// that matches no row any more, or two (a key the table does not enforce), undoes the write.
TEST_P(EngineCalls, OneRowWritesChangeExactlyOneRowOrNothing) {
  scratch_->load("CREATE TABLE pay (id INT NOT NULL, amount INT NOT NULL)");
  scratch_->load("INSERT INTO pay VALUES (1, 10), (2, 20), (2, 30)");
  const std::string t = "`" + db() + "`.`pay`";
  const Rows untouched = {{"1", "10"}, {"2", "20"}, {"2", "30"}};
  struct Case {
    std::string sql;
    int matched;  // rows the write reached; it is kept only when this is 1
    Rows after;
  } cases[] = {
      {"UPDATE " + t + " SET `amount` = 21 WHERE `id` = 2;", 2, untouched},
      {"UPDATE " + t + " SET `amount` = 0 WHERE `id` = 9;", 0, untouched},
      {"DELETE FROM " + t + " WHERE `id` = 2;", 2, untouched},
      {"DELETE FROM " + t + " WHERE `id` = 9;", 0, untouched},
      {"UPDATE " + t + " SET `amount` = 10 WHERE `id` = 1;", 1, untouched},  // found, though the value is the same
      {"UPDATE " + t + " SET `amount` = 11 WHERE `id` = 1;", 1, {{"1", "11"}, {"2", "20"}, {"2", "30"}}},
      {"DELETE FROM " + t + " WHERE `id` = 1;", 1, {{"2", "20"}, {"2", "30"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    HttpResult reply = service_->post(
        "/api/query", Json{{"connection", scratch_->profile()}, {"database", db()}, {"sql", c.sql}, {"oneRow", true}});
    const Json body = reply.json();
    EXPECT_EQ(body["success"], c.matched == 1) << body.dump();
    if (c.matched == 1) {
      EXPECT_EQ(body["affectedRows"], 1);
    } else {
      EXPECT_EQ(body["matchedRows"], c.matched) << body.dump();
      const std::string error = body.value("error", "");
      EXPECT_NE(error.find(c.matched == 0 ? "No row was" : "matches 2 rows"), std::string::npos) << error;
    }
    EXPECT_EQ(scratch_->native("SELECT id, amount FROM pay ORDER BY id, amount"), c.after);
  }
  // Only one UPDATE or DELETE is a one-row write.
  for (const std::string& sql : {"SELECT * FROM " + t + ";", "UPDATE " + t + " SET `amount` = 1 WHERE `id` = 1; " +
                                                                 "UPDATE " + t + " SET `amount` = 2 WHERE `id` = 2;"}) {
    HttpResult reply = service_->post(
        "/api/query", Json{{"connection", scratch_->profile()}, {"database", db()}, {"sql", sql}, {"oneRow", true}});
    EXPECT_EQ(reply.status, 400) << sql;
    EXPECT_NE(reply.json().value("error", "").find("one UPDATE or DELETE"), std::string::npos) << reply.body;
  }
  EXPECT_EQ(scratch_->native("SELECT id, amount FROM pay ORDER BY id, amount"), Rows({{"2", "20"}, {"2", "30"}}));
}

TEST_P(EngineCalls, ResultSetsOfAScriptAndAPage) {
  Json page = run("SELECT COUNT(*) as cnt FROM `" + db() + "`.`customers` WHERE `city` LIKE '%an%';\n" +
                  "SELECT * FROM `" + db() + "`.`customers` ORDER BY `id` DESC LIMIT 1, 2;");
  ASSERT_TRUE(page["success"]) << page.dump();
  // The rows travel once, in `results`; the top level describes the first set with rows.
  EXPECT_FALSE(page.contains("rows")) << page.dump();
  EXPECT_EQ(page["totalRows"], 1);
  EXPECT_EQ(page["fields"][0]["name"], "cnt");
  EXPECT_EQ(page["results"][0]["rows"][0]["cnt"], 2);
  ASSERT_EQ(page["results"][1]["rows"].size(), 2u) << page.dump();
  EXPECT_EQ(page["results"][1]["rows"][0]["name"], "Budi");
  EXPECT_EQ(page["results"][1]["rows"][1]["name"], "Ayu");
  EXPECT_EQ(page["results"][1]["fields"][1]["name"], "name");
  EXPECT_EQ(page["results"][1]["fields"][1]["columnType"], "VARCHAR");
  EXPECT_EQ(page["summary"]["processedQuery"], 2);
  EXPECT_EQ(page["summary"]["error"], 0);

  Json view = run("SELECT * FROM `big_orders` LIMIT 200");
  EXPECT_EQ(view["rows"].size(), 2u);
  EXPECT_FALSE(view.contains("summary"));
  EXPECT_EQ(view["results"], Json::array());  // one statement's rows travel once, at the top level
}

TEST_P(EngineCalls, FailingScriptStopsAndTheNextRequestStartsClean) {
  // Without a transaction the statements before the failing one stay done.
  Json plain =
      run("INSERT INTO customers (name) VALUES ('first');\nSELECT nope FROM customers;\n"
          "INSERT INTO customers (name) VALUES ('third');");
  EXPECT_FALSE(plain["success"]);
  EXPECT_NE(plain.value("error", "").find("Statement 2 of 3 failed"), std::string::npos) << plain.dump();
  EXPECT_EQ(scratch_->native("SELECT name FROM customers WHERE id > 3"), Rows({{"first"}}));

  // Checks off and a transaction open when the script fails: the request's writes are rolled back and
  // the next requests see the checks on.
  Json failed =
      run("SET FOREIGN_KEY_CHECKS = 0;\nBEGIN;\nINSERT INTO orders (id, customer_id, total) VALUES (9, 99, 1);\n"
          "SELECT nope;\nINSERT INTO orders (id, customer_id, total) VALUES (10, 99, 1);");
  EXPECT_FALSE(failed["success"]);
  EXPECT_NE(failed.value("error", "").find("Statement 4 of 5 failed"), std::string::npos) << failed.dump();
  EXPECT_EQ(failed["summary"]["statements"].size(), 5u);
  EXPECT_EQ(failed["summary"]["statements"][4]["success"], false);
  EXPECT_EQ(failed["summary"]["success"], 3);
  EXPECT_EQ(failed["summary"]["error"], 1);
  for (int i = 0; i < 3; ++i) {
    Json checks = run(engine().checks_on_sql);
    ASSERT_TRUE(checks["success"]) << checks.dump();
    EXPECT_EQ(checks["rows"][0].begin().value().dump(), engine().checks_on);
    EXPECT_EQ(run("SELECT COUNT(*) AS n FROM orders")["rows"][0]["n"], 3);
  }
  EXPECT_EQ(scratch_->native("SELECT count(*) FROM orders"), Rows({{"3"}}));

  // With the checks off a dangling reference is accepted, and the setting does not outlive the request.
  Json off =
      run("SET FOREIGN_KEY_CHECKS = 0;\nINSERT INTO orders (id, customer_id, total) VALUES (11, 99, 1);\n"
          "SET FOREIGN_KEY_CHECKS = 1;");
  EXPECT_TRUE(off["success"]) << off.dump();
  EXPECT_FALSE(run("INSERT INTO orders (id, customer_id, total) VALUES (12, 98, 1);")["success"]);
  EXPECT_EQ(scratch_->native("SELECT id FROM orders WHERE id > 3"), Rows({{"11"}}));
}

// A request that ends successfully but leaves state behind (checks off, a transaction open) hands the
// next request a clean session, while plain reads in between leave nothing that needs undoing.
TEST_P(EngineCalls, StateLeftBySuccessfulRequestsIsUndone) {
  const struct {
    const char* left_behind;
    const char* sql;
  } cases[] = {
      {"checks off", "SET FOREIGN_KEY_CHECKS = 0"},
      {"checks off, then a read", "SET FOREIGN_KEY_CHECKS = 0;\nSELECT 1 AS one"},
      {"a transaction with a write", "BEGIN;\nINSERT INTO customers (name) VALUES ('left open')"},
      {"a transaction, checks off", "SET FOREIGN_KEY_CHECKS = 0;\nBEGIN;\nSELECT COUNT(*) AS n FROM orders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left_behind);
    ASSERT_TRUE(run(c.sql)["success"]);
    for (int i = 0; i < 2; ++i) {  // the cached session, read twice: once after the reset, once after a read
      const Json checks = run(engine().checks_on_sql);
      ASSERT_TRUE(checks["success"]) << checks.dump();
      EXPECT_EQ(checks["rows"][0].begin().value().dump(), engine().checks_on);
      EXPECT_EQ(run("SELECT COUNT(*) AS n FROM customers")["rows"][0]["n"], 3);
    }
    EXPECT_EQ(scratch_->native("SELECT count(*) FROM customers"), Rows({{"3"}}));
    EXPECT_FALSE(run("INSERT INTO orders (id, customer_id, total) VALUES (20, 97, 1)")["success"]);
  }
}

TEST_P(EngineCalls, ValuesTravelExactly) {
  // Each engine its own SELECT, of the values it must bring back exactly.
  const ExactValues& c = engine().exact_values;
  Json reply = run(c.sql);
  ASSERT_TRUE(reply["success"]) << reply.dump();
  EXPECT_EQ(reply["rows"][0], c.row);
  // Key order is the select-list order; a repeated name gets a suffix.
  std::vector<std::string> keys;
  for (auto it = reply["rows"][0].begin(); it != reply["rows"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), c.row.begin().key());
  EXPECT_EQ(keys.back(), "id_2");
  EXPECT_EQ(reply["fields"].back()["name"], "id_2");
  std::map<std::string, std::string> types;
  for (const auto& f : reply["fields"]) {
    const std::string field = f["name"];
    if (c.types.count(field)) types[field] = f["columnType"];
  }
  EXPECT_EQ(types, c.types);
}

// The explorer reads tables and views with SHOW FULL TABLES on every engine: each gives MySQL's columns.
TEST_P(EngineCalls, ShowTablesGivesMysqlsColumnsAndTableTypes) {
  const std::string tables_in = "Tables_in_" + db();
  using Row = std::vector<std::string>;
  struct Case {
    std::string sql;
    std::vector<std::string> columns;
    std::vector<Row> rows;
  };
  const std::vector<Case> cases = {
      {"SHOW TABLES FROM `" + db() + "`", {tables_in}, {{"big_orders"}, {"customers"}, {"orders"}}},
      {"SHOW FULL TABLES FROM `" + db() + "`",
       {tables_in, "Table_type"},
       {{"big_orders", "VIEW"}, {"customers", "BASE TABLE"}, {"orders", "BASE TABLE"}}},
      {"SHOW FULL TABLES FROM `" + db() + "` LIKE '%orders'",
       {tables_in + " (%orders)", "Table_type"},
       {{"big_orders", "VIEW"}, {"orders", "BASE TABLE"}}},
      {"SHOW TABLES FROM `" + db() + "` LIKE 'c%'", {tables_in + " (c%)"}, {{"customers"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Json reply = run(c.sql);
    ASSERT_TRUE(reply["success"]) << reply.dump();
    std::vector<std::string> columns;
    for (const auto& field : reply["fields"]) columns.push_back(field["name"]);
    EXPECT_EQ(columns, c.columns);
    std::vector<Row> rows;
    for (const auto& row : reply["rows"]) {
      Row values;
      for (const auto& column : c.columns) values.push_back(row.value(column, "<missing>"));
      rows.push_back(values);
      EXPECT_EQ(row.size(), c.columns.size()) << row.dump();
    }
    EXPECT_EQ(rows, c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineCalls, ::testing::ValuesIn(engines()), engine_name);

// The workbench's statements in MySQL form, on the engines that answer them.
using MysqlFormCalls = EngineCalls;

TEST_P(MysqlFormCalls, WorkbenchStatementsChangeTheDatabase) {
  const std::string q = "`" + db() + "`";
  // S7 + S8 + S9 + S6 (before the truncate: SQLite's copy keeps the foreign key to customers)
  Json copy = run("CREATE TABLE " + q + ".`orders_copy` LIKE " + q + ".`orders`;\nINSERT INTO " + q +
                  ".`orders_copy` SELECT * FROM " + q + ".`orders`;\nRENAME TABLE " + q + ".`orders_copy` TO " + q +
                  ".`orders_old`;");
  EXPECT_TRUE(copy["success"]) << copy.dump();
  EXPECT_EQ(scratch_->native("SELECT SUM(total) FROM orders_old"), Rows({{"215.75"}}));
  EXPECT_TRUE(run("DROP TABLE IF EXISTS " + q + ".`orders_old`, " + q + ".`nothing`;")["success"]);
  EXPECT_EQ(run("SHOW TABLES FROM " + q + ";")["rows"].size(), 3u);
  // S4 + S5: truncating a referenced table needs the checks off.
  Json refused = run("TRUNCATE TABLE " + q + ".`customers`;");
  EXPECT_FALSE(refused["success"]);
  std::string error = refused.value("error", "");
  for (auto& c : error) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(error.find("foreign key"), std::string::npos) << refused.dump();
  EXPECT_EQ(scratch_->native("SELECT count(*) FROM customers"), Rows({{"3"}}));
  Json truncate =
      run("SET FOREIGN_KEY_CHECKS = 0;\nTRUNCATE TABLE " + q + ".`customers`;\nSET FOREIGN_KEY_CHECKS = 1;");
  EXPECT_TRUE(truncate["success"]) << truncate.dump();
  EXPECT_EQ(scratch_->native("SELECT count(*) FROM customers"), Rows({{"0"}}));
  // S10, S11, S12, S13
  Json check = run("CHECK TABLE " + q + ".`orders`;");
  EXPECT_EQ(check["rows"][0]["Msg_text"].get<std::string>().rfind("OK", 0), 0u) << check.dump();
  Json tables = run("SHOW TABLES FROM " + q + ";");
  ASSERT_TRUE(tables["success"]) << tables.dump();
  EXPECT_EQ(tables["rows"][0].begin().value(), "big_orders");
  EXPECT_NE(run("SHOW CREATE TABLE `customers`;")["rows"][0]["Create Table"].get<std::string>().find("customers"),
            std::string::npos);
  Json create_view = run("SHOW CREATE TABLE `big_orders`");
  EXPECT_TRUE(create_view["rows"][0].contains("Create View")) << create_view.dump();
  Json columns =
      run("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + db() +
          "' ORDER BY TABLE_NAME, ORDINAL_POSITION;");
  ASSERT_TRUE(columns["success"]) << columns.dump();
  EXPECT_EQ(columns["rows"][0],
            Json({{"TABLE_NAME", "big_orders"}, {"COLUMN_NAME", "id"}, {"DATA_TYPE", engine().int_data_type}}));
  bool found = false;
  for (const auto& r : columns["rows"])
    found = found || (r["TABLE_NAME"] == "customers" && r["COLUMN_NAME"] == "name" && r["DATA_TYPE"] == "varchar");
  EXPECT_TRUE(found);
  EXPECT_NE(run("SHOW DATABASES;")["rows"].dump().find("\"" + db() + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, MysqlFormCalls,
                         ::testing::ValuesIn(engines_where([](const Engine& e) { return e.mysql_statements; })),
                         engine_name);

}  // namespace
