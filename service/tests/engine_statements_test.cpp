// The statements the workbench sends in MySQL form (database and table operations, table data, the
// completion query, starter texts) run over every SQL engine through the real service, each followed
// by a look at what the database holds. Engines without a server in this run are skipped.
#include "support.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

using namespace zorva;
using namespace zorva::test;

namespace {

// CREATE/ALTER/DROP DATABASE run (SQLite keeps one database per file).
bool has_databases(const Engine& e) { return !e.one_database_per_file; }

// The data every engine's two tables (Engine::two_tables_sql) are filled with.
const char* kData = R"SQL(
CREATE VIEW big_orders AS SELECT o.id, c.name, o.total FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.total > 50;
INSERT INTO customers (name, city) VALUES ('Ayu', 'Bandung'), ('Budi', 'Medan'), ('Citra', NULL);
INSERT INTO orders VALUES (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25);
)SQL";

// Text values as the front end writes them for the engine: '' always, \ doubled for the MySQL family.
std::string text_value(const std::string& value, bool backslashes) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') out += '\'';
    if (c == '\\' && backslashes) out += '\\';
    out += c;
  }
  return out + "'";
}

class EngineStatements : public SharedService<EngineStatements, ::testing::TestWithParam<Engine>> {
 protected:
  void SetUp() override {
    const Engine& e = GetParam();
    const std::string suffix = std::to_string(std::random_device{}() % 1000000);
    if (!e.available()) GTEST_SKIP() << e.unavailable;
    // A server's database is made through the service, as the workspace makes one; SQLite's is its file.
    ScratchPlace place{"zs_" + suffix, {}};
    if (!has_databases(e)) place = e.client->make(dir_.path(), place.database);
    profile_ = e.client->profile(place);
    db_ = place.database;
    if (has_databases(e)) {
      Json made = service_->query(
          profile_, "CREATE DATABASE `" + db_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;", "", true);
      ASSERT_TRUE(made["success"]) << made.dump();
    }
    Json fixture = run(std::string(e.two_tables_sql) + kData);
    ASSERT_TRUE(fixture["success"]) << fixture.dump();
  }
  void TearDown() override {
    if (service_ && has_databases(GetParam()) && !db_.empty())
      service_->query(profile_, "DROP DATABASE IF EXISTS `" + db_ + "`;", "", true);
  }
  // The statements of this suite are the workspace's own.
  Json run(const std::string& sql) { return service_->query(profile_, sql, db_, true); }
  Json scalar(const std::string& sql) {
    Json reply = run(sql);
    if (!reply.value("success", false) || reply["rows"].empty()) return reply;
    return reply["rows"][0].begin().value();
  }
  std::string q() const { return "`" + db_ + "`"; }

  TempDir dir_;
  Json profile_;
  std::string db_;
};

TEST_P(EngineStatements, WorkbenchStatementsChangeTheDatabase) {
  const Engine& e = GetParam();
  // S11 SHOW TABLES
  Json tables = run("SHOW TABLES FROM " + q() + ";");
  ASSERT_TRUE(tables["success"]) << tables.dump();
  ASSERT_EQ(tables["rows"].size(), 3u) << tables.dump();
  EXPECT_EQ(tables["rows"][0].begin().value(), "big_orders");
  // S12 SHOW CREATE TABLE
  Json create = run("SHOW CREATE TABLE " + q() + ".`orders`;");
  ASSERT_TRUE(create["success"]) << create.dump();
  EXPECT_NE(create["rows"][0]["Create Table"].get<std::string>().find("orders"), std::string::npos);
  // S13 completion: upper-case keys, views included, in table and column order
  Json columns =
      run("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + db_ +
          "' ORDER BY TABLE_NAME, ORDINAL_POSITION;");
  ASSERT_TRUE(columns["success"]) << columns.dump();
  ASSERT_FALSE(columns["rows"].empty());
  EXPECT_EQ(columns["rows"][0]["TABLE_NAME"], "big_orders") << columns["rows"][0].dump();
  EXPECT_EQ(columns["rows"][0]["COLUMN_NAME"], "id");
  EXPECT_TRUE(columns["rows"][0].contains("DATA_TYPE"));
  // S14 table data: count with a filter on a number column, a page with LIMIT offset, count
  EXPECT_EQ(scalar("SELECT COUNT(*) as cnt FROM " + q() + ".`customers` WHERE `id` LIKE '%2%';"), 1);
  Json page = run("SELECT * FROM " + q() + ".`customers` ORDER BY `id` ASC LIMIT 1, 1;");
  ASSERT_TRUE(page["success"]) << page.dump();
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["name"], "Budi");
  // S15 edits, one row each
  Json insert = run("INSERT INTO " + q() + ".`customers` (`name`, `city`) VALUES ('Dewi', 'Solo'), ('Dewi', 'Solo');");
  EXPECT_EQ(insert["affectedRows"], 2) << insert.dump();
  Json update = run("UPDATE " + q() + ".`customers` SET `city` = 'Bogor' WHERE `id` = 4 LIMIT 1;");
  EXPECT_EQ(update["affectedRows"], 1) << update.dump();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + q() + ".`customers` WHERE `city` = 'Bogor'"), 1);
  Json remove = run("DELETE FROM " + q() + ".`customers` WHERE `id` = 5 LIMIT 1;");
  EXPECT_EQ(remove["affectedRows"], 1) << remove.dump();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + q() + ".`customers`"), 4);
  // S16 view preview
  EXPECT_EQ(run("SELECT * FROM `big_orders` LIMIT 200")["rows"].size(), 2u);
  // S4 + S5
  Json truncate = run("SET FOREIGN_KEY_CHECKS = 0;\nTRUNCATE TABLE " + q() + ".`orders`;\nSET FOREIGN_KEY_CHECKS = 1;");
  EXPECT_TRUE(truncate["success"]) << truncate.dump();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + q() + ".`orders`"), 0);
  // S7 + S8 + S9 + S6
  Json copy = run("CREATE TABLE " + q() + ".`customers_copy` LIKE " + q() + ".`customers`;\nINSERT INTO " + q() +
                  ".`customers_copy` SELECT * FROM " + q() + ".`customers`;\nRENAME TABLE " + q() +
                  ".`customers_copy` TO " + q() + ".`customers_old`;");
  EXPECT_TRUE(copy["success"]) << copy.dump();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + q() + ".`customers_old` WHERE `name` = 'Dewi'"), 1);
  EXPECT_TRUE(run("DROP TABLE IF EXISTS " + q() + ".`customers_old`, " + q() + ".`nothing`;")["success"]);
  EXPECT_EQ(run("SHOW TABLES FROM " + q() + ";")["rows"].size(), 3u);
  // S10: rows made up in MySQL's shape
  for (const char* op : {"ANALYZE", "CHECK", "OPTIMIZE", "REPAIR"}) {
    Json maintenance = run(std::string(op) + " TABLE " + q() + ".`orders`;");
    ASSERT_TRUE(maintenance["success"]) << op << maintenance.dump();
    EXPECT_TRUE(maintenance["rows"][0].contains("Msg_type")) << op << maintenance.dump();
    EXPECT_TRUE(maintenance["rows"][0].contains("Msg_text")) << op;
  }
  // S18 starter texts
  Json databases = run("SHOW DATABASES;");
  ASSERT_TRUE(databases["success"]) << databases.dump();
  EXPECT_NE(databases["rows"].dump().find("\"" + db_ + "\""), std::string::npos);
  EXPECT_EQ(run("SHOW FULL PROCESSLIST;")["success"], e.processlist);
  // S17
  if (e.routines) {
    EXPECT_TRUE(run("DROP PROCEDURE IF EXISTS " + q() + ".`nothing_here`")["success"]);
  }
  // S1–S3
  const std::string other = "`" + db_ + "_b`";
  Json made = run("CREATE DATABASE " + other + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;");
  EXPECT_EQ(made["success"], has_databases(e)) << made.dump();
  if (!has_databases(e)) {
    EXPECT_NE(made["error"].get<std::string>().find("one database per file"), std::string::npos);
  }
  EXPECT_EQ(run("ALTER DATABASE " + other + " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;")["success"],
            e.alter_database);
  if (has_databases(e)) {
    EXPECT_NE(run("SHOW DATABASES;")["rows"].dump().find(db_ + "_b"), std::string::npos);
    EXPECT_TRUE(run("DROP DATABASE " + other + ";")["success"]);
    EXPECT_EQ(run("SHOW DATABASES;")["rows"].dump().find(db_ + "_b"), std::string::npos);
  }
}

TEST_P(EngineStatements, AwkwardTextValuesReadBackByteForByte) {
  const Engine& e = GetParam();
  const std::vector<std::string> values = {"O'Brien", "C:\\dir\\", "ends with \\", "'); DROP TABLE orders; --",
                                           "😀 emoji 🚀"};
  std::string insert = "INSERT INTO " + q() + ".`customers` (`name`, `city`) VALUES ";
  for (size_t i = 0; i < values.size(); ++i)
    insert += (i ? ", (" : "(") + text_value(values[i], e.backslash_escapes) + ", " +
              text_value(values[i], e.backslash_escapes) + ")";
  Json inserted = run(insert + ";");
  ASSERT_TRUE(inserted["success"]) << inserted.dump();
  // A cell edit of one of them, found by its own value.
  Json edit = run("UPDATE " + q() + ".`customers` SET `city` = " + text_value("C:\\new\\", e.backslash_escapes) +
                  " WHERE `name` = " + text_value("ends with \\", e.backslash_escapes) + " LIMIT 1;");
  EXPECT_EQ(edit["affectedRows"], 1) << edit.dump();
  Json rows = run("SELECT `name`, `city` FROM " + q() + ".`customers` WHERE `id` > 3 ORDER BY `id`");
  ASSERT_EQ(rows["rows"].size(), values.size()) << rows.dump();
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(rows["rows"][i]["name"], values[i]);
    EXPECT_EQ(rows["rows"][i]["city"], i == 2 ? "C:\\new\\" : values[i]);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + q() + ".`orders`"), 3);
}

TEST_P(EngineStatements, ColumnRecordsCarryEveryAlias) {
  Json structure = service_
                       ->post("/api/schema/table/structure",
                              {{"connection", profile_}, {"database", db_}, {"tableName", "customers"}})
                       .json();
  ASSERT_TRUE(structure["success"]) << structure.dump();
  struct Shape {
    const char* name;
    bool nullable, primary, auto_increment;
    Json default_value;
  };
  const Shape shapes[] = {{"id", false, true, true, nullptr},
                          {"name", false, false, false, nullptr},
                          {"city", true, false, false, "Jakarta"}};
  ASSERT_EQ(structure["columns"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Json& c = structure["columns"][i];
    const Shape& s = shapes[i];
    EXPECT_EQ(c["id"], s.name);
    EXPECT_EQ(c["name"], s.name);
    EXPECT_EQ(c["nullable"], s.nullable) << c.dump();
    EXPECT_EQ(c["isNullable"], s.nullable) << c.dump();
    EXPECT_EQ(c["notNull"], !s.nullable) << c.dump();
    EXPECT_EQ(c["primaryKey"], s.primary) << c.dump();
    EXPECT_EQ(c["isPrimaryKey"], s.primary) << c.dump();
    EXPECT_EQ(c["autoIncrement"], s.auto_increment) << c.dump();
    EXPECT_EQ(c["isAutoIncrement"], s.auto_increment) << c.dump();
    EXPECT_EQ(c["extra"].get<std::string>().find("auto_increment") != std::string::npos, s.auto_increment) << c.dump();
    EXPECT_EQ(c["defaultValue"], s.default_value) << c.dump();
    EXPECT_EQ(c["key"], s.primary ? "PRI" : "") << c.dump();
    for (const char* key : {"type", "dataType", "comment", "extra", "key"})
      EXPECT_TRUE(c[key].is_string()) << key << c.dump();
  }
  Json full = service_->post("/api/schema/full", {{"connection", profile_}, {"database", db_}}).json();
  ASSERT_TRUE(full["success"]) << full.dump();
  const Json& id = full["tables"]["customers"][0];
  for (const char* key : {"isPrimaryKey", "primaryKey", "notNull", "autoIncrement"})
    EXPECT_EQ(id[key], true) << key << id.dump();
  EXPECT_EQ(full["tables"]["customers"][2]["defaultValue"], "Jakarta");
  EXPECT_FALSE(full["tables"].contains("big_orders"));
  ASSERT_EQ(full["relationships"].size(), 1u) << full.dump();
  EXPECT_EQ(full["relationships"][0]["fromTable"], "orders");
  EXPECT_EQ(full["relationships"][0]["fromColumn"], "customer_id");
  EXPECT_EQ(full["relationships"][0]["toTable"], "customers");
  EXPECT_EQ(full["relationships"][0]["toColumn"], "id");
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineStatements, ::testing::ValuesIn(engines()), engine_name);

}  // namespace

// Duplicate Table with its rows, as the workbench sends it, of a table with generated columns: the
// structure marks the generated columns, the copy is made LIKE the source, and the rows of the columns
// that can be written go in (the copy computes the rest), read back with the engine's own client. A copy
// of every column is refused by the server engines: the reason the workbench names the columns.
class TableCopy : public SharedService<TableCopy, ::testing::TestWithParam<Engine>> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << GetParam().unavailable;
  }
};

TEST_P(TableCopy, DuplicateWithRowsWritesTheColumnsThatCanBeWritten) {
  const Engine& e = GetParam();
  Scratch db(e, "zcopy");
  const GeneratedColumns& f = e.generated_columns;
  db.load(std::string(f.ddl) + ";\nINSERT INTO items (id, price, qty) VALUES (1, 10, 3), (2, 7, NULL);");

  Json structure = service_
                       ->post("/api/schema/table/structure",
                              {{"connection", db.profile()}, {"database", db.database()}, {"tableName", "items"}})
                       .json();
  ASSERT_TRUE(structure["success"]) << structure.dump();
  const std::regex generated_extra("\\b(VIRTUAL|STORED|PERSISTENT) GENERATED\\b", std::regex::icase);
  std::set<std::string> generated;
  std::vector<std::string> writable;
  for (const auto& c : structure["columns"]) {
    if (std::regex_search(c["extra"].get<std::string>(), generated_extra))
      generated.insert(c["name"].get<std::string>());
    else
      writable.push_back("`" + c["name"].get<std::string>() + "`");
  }
  EXPECT_EQ(generated, f.generated) << structure.dump();

  const std::string q = "`" + db.database() + "`";
  auto run = [&](const std::string& sql) { return service_->query(db.profile(), sql, db.database()); };
  Json made = run("CREATE TABLE " + q + ".`items_copy` LIKE " + q + ".`items`;");
  ASSERT_TRUE(made["success"]) << made.dump();
  if (f.refuses_every_column) {
    Json every = run("SET FOREIGN_KEY_CHECKS = 0; INSERT INTO " + q + ".`items_copy` SELECT * FROM " + q +
                     ".`items`; SET FOREIGN_KEY_CHECKS = 1;");
    EXPECT_FALSE(every["success"]) << every.dump();
    EXPECT_EQ(db.native("SELECT COUNT(*) FROM items_copy"), (Rows{{"0"}}));
  }

  std::string list;
  for (const auto& w : writable) list += (list.empty() ? "" : ", ") + w;
  Json copied = run("SET FOREIGN_KEY_CHECKS = 0; INSERT INTO " + q + ".`items_copy` (" + list + ") SELECT " + list +
                    " FROM " + q + ".`items`; SET FOREIGN_KEY_CHECKS = 1;");
  ASSERT_TRUE(copied["success"]) << copied.dump();
  EXPECT_EQ(db.native(f.read), f.expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableCopy, ::testing::ValuesIn(engines()), engine_name);
