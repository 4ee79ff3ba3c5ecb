// Schema comparison through the real service on real engines: fixture pairs on one engine and across
// engines give the expected kinds of change; synchronising them makes the next comparison empty and
// keeps the target's rows; a failing batch stops where it failed and says so.
#include "compare/schema_diff.h"
#include "db/dialect.h"
#include "db/engine_registry.h"
#include "support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace zorva;
using namespace zorva::test;

namespace {

const char* kSourceDdl =
    "CREATE TABLE users (id INTEGER PRIMARY KEY, name VARCHAR(64) NOT NULL, email VARCHAR(120), score DECIMAL(10,2));\n"
    "CREATE UNIQUE INDEX users_email ON users (email);\n"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, user_id INTEGER, total DOUBLE PRECISION, note TEXT,\n"
    "  FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE);\n"
    "CREATE INDEX orders_user ON orders (user_id);\n";
const char* kTargetDdl =
    "CREATE TABLE users (id INTEGER PRIMARY KEY, name VARCHAR(32) NOT NULL, legacy TEXT, score DECIMAL(10,2));\n"
    "CREATE INDEX users_name ON users (name);\n"
    "CREATE TABLE old_log (id INTEGER);\n"
    "INSERT INTO users (id, name, legacy, score) VALUES (1, 'O''Brien', 'x', 1.5);\n";

struct Side {
  Json profile;
  std::string database;
};

class SchemaDiff : public SharedService<SchemaDiff> {
 protected:
  void TearDown() override {
    for (const auto& [engine, name] : made_) {
      if (engine == "mysql") service_->query(test_mariadb().profile(), "DROP DATABASE IF EXISTS `" + name + "`");
      if (engine == "postgres")
        service_->query(test_postgres().profile(), "DROP DATABASE IF EXISTS `" + name + "`", "", true);
    }
  }

  bool available(const std::string& engine) {
    if (engine == "mysql") return test_mariadb().available();
    if (engine == "postgres") return test_postgres().available();
    return true;
  }

  // A fresh database on `engine` holding the script's tables.
  Side make(const std::string& engine, const std::string& script) {
    const std::string name = "zsd_" + std::to_string(std::random_device{}() % 100000000);
    Side side;
    if (engine == "sqlite") {
      side = {Json{{"name", name},
                   {"type", "sqlite"},
                   {"filePath", make_sqlite_file(dir_.path(), name + ".sqlite", script).string()},
                   {"database", "main"}},
              "main"};
      return side;
    }
    side.profile = engine == "mysql" ? test_mariadb().profile() : test_postgres().profile();
    side.database = name;
    Json made = service_->query(side.profile, "CREATE DATABASE `" + name + "`;", "", true);  // the workspace's
    EXPECT_TRUE(made["success"]) << made.dump();
    made_.emplace_back(engine, name);
    Json filled = service_->query(side.profile, script, name);
    EXPECT_TRUE(filled["success"]) << filled.dump();
    return side;
  }

  Json diff(const Side& source, const Side& target) {
    return service_
        ->post("/api/schema/diff", {{"sourceConnection", source.profile},
                                    {"sourceDatabase", source.database},
                                    {"targetConnection", target.profile},
                                    {"targetDatabase", target.database}})
        .json();
  }
  Json sync(const Side& target, const Json& statements) {
    return service_
        ->post("/api/schema/sync",
               {{"targetConnection", target.profile}, {"targetDatabase", target.database}, {"statements", statements}})
        .json();
  }

  TempDir dir_;
  std::vector<std::pair<std::string, std::string>> made_;
};

TEST_F(SchemaDiff, PairsGiveTheExpectedKindsAndSyncLeavesNothingToDo) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"sqlite", "sqlite"}, {"mysql", "mysql"},    {"postgres", "postgres"},
      {"sqlite", "mysql"},  {"mysql", "postgres"}, {"postgres", "sqlite"},
  };
  // Indexes are items of their own: the target's users_name goes, the source's users_email comes. The new
  // table brings its index and foreign key (on PostgreSQL the key as an item after it, named as the source
  // engine names it).
  const std::set<std::string> expected = {
      "CREATE_TABLE orders", "MODIFY_COLUMN users.name",    "ADD_COLUMN users.email",     "DROP_COLUMN users.legacy",
      "DROP_TABLE old_log",  "DROP_INDEX users.users_name", "ADD_INDEX users.users_email"};
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(from + " -> " + to);
    if (!available(from) || !available(to)) {
      std::cout << "[ skipped  ] " << from << " -> " << to << ": engine not started\n";
      continue;
    }
    const Side source = make(from, kSourceDdl);
    const Side target = make(to, kTargetDdl);
    Json reply = diff(source, target);
    ASSERT_TRUE(reply["success"]) << reply.dump();
    std::set<std::string> kinds;
    Json statements = Json::array();
    int created_keys = 0;
    for (const auto& d : reply["diff"]["differences"]) {
      const std::string column = d.contains("column") ? "." + d["column"].get<std::string>() : "";
      statements.push_back(d["sql"]);
      if (d["type"] == "ADD_FOREIGN_KEY" && d["table"] == "orders") {
        ++created_keys;
        continue;
      }
      kinds.insert(d["type"].get<std::string>() + " " + d["table"].get<std::string>() + column);
      EXPECT_EQ(d["destructive"].get<bool>(), d["type"] == "DROP_COLUMN" || d["type"] == "DROP_TABLE") << d.dump();
    }
    EXPECT_EQ(kinds, expected) << reply.dump(2);
    EXPECT_EQ(created_keys, to == "postgres" ? 1 : 0) << reply.dump(2);
    const Json& stats = reply["diff"]["stats"];
    EXPECT_EQ(stats["totalDiffs"], 7 + created_keys);
    EXPECT_EQ(stats["newTables"], 1);
    EXPECT_EQ(stats["addedColumns"], 1);
    EXPECT_EQ(stats["modifiedColumns"], 1);
    EXPECT_EQ(stats["droppedTables"], 1);

    Json synced = sync(target, statements);
    ASSERT_TRUE(synced["success"]) << synced.dump() << "\n" << statements.dump(2);
    EXPECT_EQ(synced["executedCount"], statements.size());
    Json again = diff(source, target);
    ASSERT_TRUE(again["success"]) << again.dump();
    EXPECT_TRUE(again["diff"]["differences"].empty()) << again.dump(2);
    // The target's row survived the column changes, its text intact.
    Json rows = service_->query(target.profile, "SELECT `id`, `name`, `email` FROM `users`", target.database);
    ASSERT_TRUE(rows["success"]) << rows.dump();
    ASSERT_EQ(rows["rows"].size(), 1u) << rows.dump();
    EXPECT_EQ(rows["rows"][0]["name"], "O'Brien");
    EXPECT_TRUE(rows["rows"][0]["email"].is_null());
  }
}

// MariaDB names an index per table (an unnamed KEY after its column); PostgreSQL and SQLite per schema.
TEST_F(SchemaDiff, IndexNamesOfOneTableOnMariaDbDoNotCollideWhereNamesAreSchemaWide) {
  for (const std::string to : {"postgres", "sqlite"}) {
    SCOPED_TRACE(to);
    if (!available("mysql") || !available(to)) continue;
    const Side source = make("mysql",
                             "CREATE TABLE a (id INT PRIMARY KEY, k INT, KEY (k));\n"
                             "CREATE TABLE b (id INT PRIMARY KEY, k INT, KEY (k));");
    const Side target = make(to, "CREATE TABLE b (id INTEGER PRIMARY KEY, k INTEGER);");
    Json reply = diff(source, target);
    ASSERT_TRUE(reply["success"]) << reply.dump();
    Json statements = Json::array();
    for (const auto& d : reply["diff"]["differences"]) statements.push_back(d["sql"]);
    EXPECT_EQ(statements.size(), 2u) << reply.dump(2);  // CREATE TABLE a (with its index), ADD_INDEX on b
    Json synced = sync(target, statements);
    ASSERT_TRUE(synced["success"]) << synced.dump() << "\n" << statements.dump(2);
    Json again = diff(source, target);
    EXPECT_TRUE(again["diff"]["differences"].empty()) << again.dump(2);
  }
}

// A SQLite rebuild that fails halfway (a row breaks the new NOT NULL) leaves the table, its rows, index and
// foreign key as they were, and no half-built copy behind.
TEST_F(SchemaDiff, AFailedSqliteRebuildLeavesTheTableAsItWas) {
  const Side source = make("sqlite",
                           "CREATE TABLE p (id INTEGER PRIMARY KEY);\n"
                           "CREATE TABLE t (id INTEGER PRIMARY KEY, p_id INTEGER REFERENCES p (id), v TEXT NOT NULL);\n"
                           "CREATE INDEX t_v ON t (v);");
  const Side target = make("sqlite",
                           "CREATE TABLE p (id INTEGER PRIMARY KEY);\n"
                           "CREATE TABLE t (id INTEGER PRIMARY KEY, p_id INTEGER REFERENCES p (id), v TEXT);\n"
                           "CREATE INDEX t_v ON t (v);\n"
                           "INSERT INTO p VALUES (1); INSERT INTO t VALUES (1, 1, NULL), (2, 1, 'kept');");
  Json reply = diff(source, target);
  ASSERT_TRUE(reply["success"]) << reply.dump();
  ASSERT_EQ(reply["diff"]["differences"].size(), 1u) << reply.dump(2);
  Json synced = sync(target, Json::array({reply["diff"]["differences"][0]["sql"]}));
  EXPECT_FALSE(synced["success"]) << synced.dump();
  EXPECT_EQ(synced["executedCount"], 0);
  const auto file = target.profile["filePath"].get<std::string>();
  EXPECT_EQ(sqlite_rows(file, "SELECT id, p_id, v FROM t ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"1", "1", "NULL"}, {"2", "1", "kept"}}));
  EXPECT_EQ(sqlite_rows(file, "SELECT name FROM sqlite_master ORDER BY name"),
            (std::vector<std::vector<std::string>>{{"p"}, {"t"}, {"t_v"}}));
  EXPECT_EQ(sqlite_rows(file, "SELECT \"table\", \"from\" FROM pragma_foreign_key_list('t')"),
            (std::vector<std::vector<std::string>>{{"p", "p_id"}}));
}

TEST_F(SchemaDiff, SyncStopsAtTheFirstFailureAndSaysWhere) {
  for (const std::string engine : {"sqlite", "mysql"}) {
    SCOPED_TRACE(engine);
    if (!available(engine)) continue;
    const Side target = make(engine, "CREATE TABLE t (id INTEGER PRIMARY KEY);");
    Json reply = sync(
        target, Json::array({"ALTER TABLE `t` ADD COLUMN `a` INTEGER;", "ALTER TABLE `missing` ADD COLUMN `b` INTEGER;",
                             "ALTER TABLE `t` ADD COLUMN `c` INTEGER;"}));
    EXPECT_FALSE(reply["success"]);
    EXPECT_EQ(reply["executedCount"], 1);
    EXPECT_EQ(reply["failedIndex"], 1);
    EXPECT_NE(reply["error"].get<std::string>().find("Statement 2 of 3"), std::string::npos) << reply.dump();
    Json cols = service_
                    ->post("/api/schema/table/structure",
                           {{"connection", target.profile}, {"database", target.database}, {"tableName", "t"}})
                    .json();
    std::vector<std::string> names;
    for (const auto& c : cols["columns"]) names.push_back(c["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "a"}));
    // Every statement run is on the audit trail: the failed one as FAILED.
    Json logs = service_->get("/api/audit/logs?search=missing").json();
    ASSERT_TRUE(logs["success"]) << logs.dump();
    bool failed_recorded = false;
    for (const auto& l : logs["logs"])
      if (l.value("status", "") == "FAILED" && l.value("query", "").find("`missing`") != std::string::npos)
        failed_recorded = true;
    EXPECT_TRUE(failed_recorded) << logs.dump(2);
  }
  // MariaDB: the batch runs with foreign-key checks off, so a referenced table can be dropped.
  if (available("mysql")) {
    const Side target =
        make("mysql",
             "CREATE TABLE p (id INT PRIMARY KEY) ENGINE=InnoDB;\n"
             "CREATE TABLE c (id INT PRIMARY KEY, p_id INT, FOREIGN KEY (p_id) REFERENCES p (id)) ENGINE=InnoDB;");
    Json reply = sync(target, Json::array({"DROP TABLE `" + target.database + "`.`p`;"}));
    EXPECT_TRUE(reply["success"]) << reply.dump();
  }
  Json bad =
      service_
          ->post("/api/schema/sync", {{"targetConnection", Json{{"type", "sqlite"}, {"filePath", "/nonexistent"}}},
                                      {"targetDatabase", "main"},
                                      {"statements", "DROP TABLE x"}})
          .json();
  EXPECT_FALSE(bad["success"]);
}

TEST(SchemaDiffTypes, NormalisedKeysMatchAcrossEnginesAndWrittenTypesReadBackTheSame) {
  struct Case {
    std::string a, a_engine, b, b_engine;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"int(11)", "mysql", "int", "mysql", true},
      {"int(10) unsigned", "mysql", "int", "mysql", false},
      {"tinyint(1)", "mysql", "tinyint(4)", "mysql", false},
      {"INTEGER", "sqlite", "int(11)", "mysql", true},
      {"integer", "postgres", "bigint(20)", "mysql", true},
      {"character varying(64)", "postgres", "varchar(64)", "mysql", true},
      {"character varying(64)", "postgres", "VARCHAR(32)", "sqlite", false},
      {"timestamp without time zone", "postgres", "datetime", "mysql", true},
      {"double precision", "postgres", "REAL", "sqlite", true},
      {"tinyint(1)", "mysql", "boolean", "postgres", true},
      {"longtext", "mysql", "text", "postgres", true},
      {"bytea", "postgres", "BLOB", "sqlite", true},
      // Aliases name the same engine: no cross-engine comparison, the same display-width rule.
      {"int(11)", "mariadb", "int", "mysql", true},
      {"int(11)", "MariaDB", "int", "mariadb", true},
      {"character varying(64)", "postgresql", "varchar(32)", "postgres", false},
      {"INTEGER", "sqlite3", "int(11)", "mariadb", true},
  };
  for (const auto& c : cases) {
    const bool cross = engine_id(c.a_engine) != engine_id(c.b_engine);
    EXPECT_EQ(compare::type_key(c.a, c.a_engine, cross) == compare::type_key(c.b, c.b_engine, cross), c.equal)
        << c.a << " vs " << c.b;
  }
  // A type written for another engine reads back as the same family.
  for (const std::string declared :
       {"varchar(64)", "int(11)", "bigint", "decimal(10,2)", "datetime", "tinyint(1)", "longblob", "enum('a','b')"})
    for (const std::string engine : {"sqlite", "postgres"}) {
      const std::string written = compare::type_for_engine(declared, "mysql", engine);
      EXPECT_EQ(compare::type_key(written, engine, true), compare::type_key(declared, "mysql", true))
          << declared << " on " << engine;
    }
  // An alias writes the types of its engine.
  struct Written {
    std::string declared, source, target, type;
  };
  const std::vector<Written> written = {
      {"tinyint(1)", "mysql", "postgres", "boolean"}, {"tinyint(1)", "mariadb", "postgresql", "boolean"},
      {"longblob", "MariaDB", "postgresql", "bytea"}, {"double precision", "postgresql", "sqlite3", "real"},
      {"text", "sqlite3", "mariadb", "longtext"},     {"int(11) unsigned", "mariadb", "mysql", "int(11) unsigned"},
  };
  for (const auto& w : written)
    EXPECT_EQ(compare::type_for_engine(w.declared, w.source, w.target), w.type)
        << w.declared << " from " << w.source << " to " << w.target;
}

TEST(SchemaDiffStatements, AliasesWriteTheirEnginesStatements) {
  const Json tables = Json::parse(R"J({"t":[{"name":"id","type":"int","primaryKey":true,"autoIncrement":true},
                                            {"name":"on","type":"tinyint(1)","defaultValue":"TRUE"}]})J");
  struct Case {
    std::string target;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {"postgresql",
       "CREATE TABLE \"s\".\"t\" (\n  \"id\" integer GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n  \"on\" boolean NULL "
       "DEFAULT TRUE,\n  PRIMARY KEY (\"id\")\n);"},
      {"sqlite3",
       "CREATE TABLE \"main\".\"t\" (\n  \"id\" INTEGER PRIMARY KEY AUTOINCREMENT,\n  \"on\" boolean NULL DEFAULT "
       "1\n);"},
      {"MariaDB",
       "CREATE TABLE `s`.`t` (\n  `id` int NOT NULL AUTO_INCREMENT,\n  `on` tinyint(1) NULL DEFAULT 1,\n  PRIMARY KEY "
       "(`id`)\n);"},
  };
  for (const auto& c : cases) {
    const std::string source = engine_id(c.target) == "mysql" ? "sqlite" : "mysql";
    Json diff = compare::diff_schemas({source, "a", tables}, {c.target, "s", Json::object()});
    ASSERT_EQ(diff["differences"].size(), 1u) << c.target;
    EXPECT_EQ(diff["differences"][0]["sql"], c.sql) << c.target;
  }
}

TEST(SchemaDiffStatements, NamesWithQuotesAndBackticksAreQuoted) {
  compare::SchemaSide source{"mysql", "a",
                             Json::parse(R"J({"we`ird 'name'":[{"name":"c`1","type":"int(11)","primaryKey":true}]})J")};
  compare::SchemaSide target{"mysql", "b`db", Json::object()};
  Json diff = compare::diff_schemas(source, target);
  ASSERT_EQ(diff["differences"].size(), 1u);
  EXPECT_EQ(diff["differences"][0]["sql"],
            "CREATE TABLE `b``db`.`we``ird 'name'` (\n  `c``1` int(11) NOT NULL,\n  PRIMARY KEY (`c``1`)\n);");
}

// A changed column is written whole on each server engine; names the catalogue hands over are quoted,
// and a character set or collation that is not a plain name never reaches the statement.
TEST(SchemaDiffStatements, ChangedColumnsAreWrittenWholeAndNamesNeverBreakOut) {
  const Json source_column = Json::parse(R"J({"name":"ti`tle","type":"varchar(220)","notNull":true,
      "defaultValue":"it's","defaultExpression":false,"comment":"a \\ note","charset":"utf8mb4",
      "collation":"utf8mb4_unicode_ci","key":""})J");
  const Json stamp = Json::parse(R"J({"name":"at","type":"datetime","notNull":false,
      "defaultValue":"current_timestamp()","defaultExpression":true,"extra":"on update current_timestamp()",
      "charset":"","collation":"","comment":""})J");
  const Json target_column = Json::parse(R"J({"name":"ti`tle","type":"varchar(220)","notNull":false,
      "defaultValue":null,"charset":"latin1","collation":"latin1_swedish_ci","comment":""})J");
  const Json at_before = Json::parse(R"J({"name":"at","type":"datetime","notNull":false,"defaultValue":null})J");
  compare::SchemaSide source{"mariadb", "a", Json{{"t", Json::array({source_column, stamp})}}};
  source.indexes = Json{{"t", Json::parse(R"J([{"name":"i`x","columns":["ti`tle"],"unique":true,"kind":"BTREE"}])J")}};
  compare::SchemaSide target{"mysql", "b", Json{{"t", Json::array({target_column, at_before})}}};
  Json diff = compare::diff_schemas(source, target);
  std::map<std::string, std::string> sql;
  for (const auto& d : diff["differences"]) sql[d["id"].get<std::string>()] = d["sql"].get<std::string>();
  EXPECT_EQ(sql["MODIFY_COLUMN:t:ti`tle"],
            "ALTER TABLE `b`.`t` MODIFY COLUMN `ti``tle` varchar(220) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci "
            "NOT NULL DEFAULT 'it''s' COMMENT 'a \\\\ note';");
  EXPECT_EQ(sql["MODIFY_COLUMN:t:at"],
            "ALTER TABLE `b`.`t` MODIFY COLUMN `at` datetime NULL DEFAULT current_timestamp() ON UPDATE "
            "current_timestamp();");
  EXPECT_EQ(sql["ADD_INDEX:t:i`x"], "ALTER TABLE `b`.`t` ADD UNIQUE KEY `i``x` (`ti``tle`);");

  // PostgreSQL: each property its own step, in an order the server accepts.
  compare::SchemaSide pg_source{"postgres", "s", Json{{"t", Json::parse(R"J([{"name":"id","type":"integer",
      "notNull":true,"autoIncrement":true,"primaryKey":true,"comment":"key"}])J")}}};
  compare::SchemaSide pg_target{"postgresql", "s2", Json{{"t", Json::parse(R"J([{"name":"id","type":"integer",
      "notNull":true,"primaryKey":true,"defaultValue":"0","defaultExpression":true}])J")}}};
  diff = compare::diff_schemas(pg_source, pg_target);
  ASSERT_EQ(diff["differences"].size(), 1u) << diff.dump(2);
  EXPECT_EQ(diff["differences"][0]["sql"],
            "ALTER TABLE \"s2\".\"t\" ALTER COLUMN \"id\" SET NOT NULL;\n"
            "ALTER TABLE \"s2\".\"t\" ALTER COLUMN \"id\" DROP DEFAULT;\n"
            "ALTER TABLE \"s2\".\"t\" ALTER COLUMN \"id\" ADD GENERATED BY DEFAULT AS IDENTITY;\n"
            "COMMENT ON COLUMN \"s2\".\"t\".\"id\" IS 'key';");

  // Hostile character set and collation texts are left out; the difference still shows.
  Json hostile = source_column;
  hostile["charset"] = "utf8mb4 COLLATE x; DROP TABLE t; --";
  hostile["collation"] = "x`; DROP TABLE t";
  diff = compare::diff_schemas({"mysql", "a", Json{{"t", Json::array({hostile})}}},
                               {"mysql", "b", Json{{"t", Json::array({target_column})}}});
  ASSERT_EQ(diff["differences"].size(), 1u);
  const std::string written = diff["differences"][0]["sql"];
  EXPECT_EQ(written.find("DROP"), std::string::npos) << written;
  EXPECT_EQ(written.find("CHARACTER SET"), std::string::npos) << written;
}

// ---- The round trip of every kind of difference, per engine ----

// Two databases on one engine that differ in everything a column, an index and a foreign key carry:
// items.title's character set or collation, items.qty's nullability, items.status's default,
// items.note's comment (where the engine keeps comments), items.id's auto-increment, the index
// items_title and the foreign key of items.parent_id that the target lacks, and the table tags (with a
// unique column, an index and a foreign key) that only the source has. The target has a row.
struct RoundTrip {
  EngineId engine;
  std::string source, target;
  std::set<std::string> kinds;
  // Catalogue reads that must give the same rows on the source and, after the synchronisation, the target.
  std::vector<std::string> same;
  // A catalogue read of the target after the synchronisation and what it must give.
  std::string check;
  Rows checked;
  std::string title_hex;  // SQL giving the lower-case hex of items.title's bytes for id 1
};

const char* kGreek =
    "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xe6\x97\xa5\xe6\x9c\xac";  // Ελληνικά 日本

std::string hex_of(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

const std::vector<RoundTrip>& round_trips() {
  static const std::vector<RoundTrip> cases = {
      {EngineId::MariaDb,
       R"SQL(
CREATE TABLE parents (id INT PRIMARY KEY, code VARCHAR(20) NOT NULL) ENGINE=InnoDB;
CREATE TABLE items (id INT AUTO_INCREMENT PRIMARY KEY, parent_id INT,
  title VARCHAR(220) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci NULL, qty INT NOT NULL,
  status VARCHAR(10) DEFAULT 'new', note VARCHAR(50) COMMENT 'the note', KEY items_title (title),
  CONSTRAINT items_parent FOREIGN KEY (parent_id) REFERENCES parents (id) ON DELETE CASCADE) ENGINE=InnoDB;
CREATE TABLE tags (id INT PRIMARY KEY, item_id INT NOT NULL, label VARCHAR(30), UNIQUE KEY tags_label (label),
  KEY tags_item (item_id), CONSTRAINT tags_item_fk FOREIGN KEY (item_id) REFERENCES items (id) ON DELETE CASCADE)
  ENGINE=InnoDB;
)SQL",
       // The foreign key was dropped and its index left behind, as ALTER TABLE … DROP FOREIGN KEY leaves it.
       R"SQL(
CREATE TABLE parents (id INT PRIMARY KEY, code VARCHAR(20) NOT NULL) ENGINE=InnoDB;
CREATE TABLE items (id INT PRIMARY KEY, parent_id INT, title VARCHAR(220) NULL, qty INT NULL,
  status VARCHAR(10) DEFAULT 'old', note VARCHAR(50) COMMENT 'old note', KEY items_parent (parent_id))
  ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO parents VALUES (1, 'p');
INSERT INTO items VALUES (1, 1, 'plain', 5, 'old', 'n');
)SQL",
       {"MODIFY_COLUMN items.id", "MODIFY_COLUMN items.title", "MODIFY_COLUMN items.qty", "MODIFY_COLUMN items.status",
        "MODIFY_COLUMN items.note", "ADD_INDEX items.items_title", "ADD_FOREIGN_KEY items.items_parent",
        "CREATE_TABLE tags"},
       {"SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, CHARACTER_SET_NAME, COLLATION_NAME, IS_NULLABLE, COLUMN_DEFAULT, "
        "EXTRA, COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "ORDER BY TABLE_NAME, ORDINAL_POSITION",
        "SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) "
        "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
        "GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE ORDER BY TABLE_NAME, INDEX_NAME",
        "SELECT rc.CONSTRAINT_NAME, rc.TABLE_NAME, rc.REFERENCED_TABLE_NAME, rc.UPDATE_RULE, rc.DELETE_RULE, "
        "k.COLUMN_NAME, k.REFERENCED_COLUMN_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS rc "
        "JOIN information_schema.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = rc.CONSTRAINT_SCHEMA "
        "AND k.TABLE_NAME = rc.TABLE_NAME AND k.CONSTRAINT_NAME = rc.CONSTRAINT_NAME "
        "WHERE rc.CONSTRAINT_SCHEMA = DATABASE() ORDER BY 1, 2"},
       "SELECT CHARACTER_SET_NAME, COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
       "AND TABLE_NAME = 'items' AND COLUMN_NAME = 'title'",
       {{"utf8mb4", "utf8mb4_unicode_ci"}},
       "SELECT LOWER(HEX(title)) FROM items WHERE id = 1"},
      {EngineId::Postgres,
       R"SQL(
CREATE TABLE parents (id INT PRIMARY KEY, code VARCHAR(20) NOT NULL);
CREATE TABLE items (id INT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, parent_id INT, title VARCHAR(220) COLLATE "C",
  qty INT NOT NULL, status VARCHAR(10) DEFAULT 'new', note VARCHAR(50),
  CONSTRAINT items_parent FOREIGN KEY (parent_id) REFERENCES parents (id) ON DELETE CASCADE);
COMMENT ON COLUMN items.note IS 'the note';
CREATE INDEX items_title ON items (title);
CREATE TABLE tags (id INT PRIMARY KEY, item_id INT NOT NULL, label VARCHAR(30) UNIQUE,
  CONSTRAINT tags_item_fk FOREIGN KEY (item_id) REFERENCES items (id) ON DELETE CASCADE);
CREATE INDEX tags_item ON tags (item_id);
)SQL",
       R"SQL(
CREATE TABLE parents (id INT PRIMARY KEY, code VARCHAR(20) NOT NULL);
CREATE TABLE items (id INT PRIMARY KEY, parent_id INT, title VARCHAR(220), qty INT, status VARCHAR(10) DEFAULT 'old',
  note VARCHAR(50));
COMMENT ON COLUMN items.note IS 'old note';
INSERT INTO parents VALUES (1, 'p');
INSERT INTO items VALUES (1, 1, 'plain', 5, 'old', 'n');
)SQL",
       {"MODIFY_COLUMN items.id", "MODIFY_COLUMN items.title", "MODIFY_COLUMN items.qty", "MODIFY_COLUMN items.status",
        "MODIFY_COLUMN items.note", "ADD_INDEX items.items_title", "ADD_FOREIGN_KEY items.items_parent",
        "CREATE_TABLE tags", "ADD_FOREIGN_KEY tags.tags_item_fk"},
       {"SELECT table_name, column_name, data_type, character_maximum_length, collation_name, is_nullable, "
        "column_default, is_identity, col_description(format('%I.%I', table_schema, table_name)::regclass, "
        "ordinal_position) FROM information_schema.columns WHERE table_schema = current_schema() "
        "ORDER BY table_name, ordinal_position",
        "SELECT tablename, indexname, regexp_replace(indexdef, ' ON [^ ]+', '') FROM pg_indexes "
        "WHERE schemaname = current_schema() ORDER BY 1, 2",
        "SELECT conname, conrelid::regclass::text, pg_get_constraintdef(oid) FROM pg_constraint "
        "WHERE connamespace = current_schema()::regnamespace AND contype = 'f' ORDER BY 1"},
       "SELECT collation_name FROM information_schema.columns WHERE table_schema = current_schema() "
       "AND table_name = 'items' AND column_name = 'title'",
       {{"C"}},
       "SELECT encode(convert_to(title, 'UTF8'), 'hex') FROM items WHERE id = 1"},
      {EngineId::Sqlite,
       R"SQL(
CREATE TABLE parents (id INTEGER PRIMARY KEY, code VARCHAR(20) NOT NULL);
CREATE TABLE items (id INTEGER NOT NULL PRIMARY KEY, parent_id INTEGER REFERENCES parents (id) ON DELETE CASCADE,
  title Varchar(220) COLLATE NOCASE, qty INTEGER NOT NULL, status VARCHAR(10) DEFAULT 'new', note varChar(50));
CREATE INDEX items_title ON items (title);
CREATE TABLE tags (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL REFERENCES items (id) ON DELETE CASCADE,
  label VARCHAR(30) UNIQUE);
CREATE INDEX tags_item ON tags (item_id);
)SQL",
       R"SQL(
CREATE TABLE parents (id INTEGER PRIMARY KEY, code VARCHAR(20) NOT NULL);
CREATE TABLE items (id INT PRIMARY KEY, parent_id INTEGER, title VARCHAR(220), qty INTEGER, status VARCHAR(10) DEFAULT 'old',
  note varChar(50));
CREATE TRIGGER items_touch AFTER UPDATE ON items BEGIN UPDATE parents SET code = 'touched' WHERE id = NEW.parent_id; END;
INSERT INTO parents VALUES (1, 'p');
INSERT INTO items VALUES (1, 1, 'plain', 5, 'old', 'n');
)SQL",
       {"MODIFY_COLUMN items.id", "MODIFY_COLUMN items.title", "MODIFY_COLUMN items.qty", "MODIFY_COLUMN items.status",
        "ADD_INDEX items.items_title", "ADD_FOREIGN_KEY items.fk_items_0", "CREATE_TABLE tags"},
       // Types as declared, letter case included, and the declared NOT NULL of the rowid key.
       {"SELECT m.name, c.name, c.type, c.\"notnull\", c.dflt_value, c.pk FROM sqlite_master m, "
        "pragma_table_info(m.name) c WHERE m.type = 'table' ORDER BY m.name, c.cid",
        "SELECT m.name, il.name, il.\"unique\", il.origin, group_concat(ii.name) FROM sqlite_master m, "
        "pragma_index_list(m.name) il, pragma_index_info(il.name) ii WHERE m.type = 'table' "
        "GROUP BY m.name, il.name ORDER BY m.name, il.name",
        "SELECT m.name, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete FROM sqlite_master m, "
        "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY m.name, f.id"},
       // NOCASE reaches the data: an upper-case search finds the row. The target's trigger outlived the
       // rebuilds of its table (and fires on the update below).
       "SELECT (SELECT COUNT(*) FROM items WHERE title = 'PLAIN'), "
       "(SELECT group_concat(name) FROM sqlite_master WHERE type = 'trigger')",
       {{"1", "items_touch"}},
       "SELECT lower(hex(title)) FROM items WHERE id = 1"},
  };
  return cases;
}

class SchemaSyncRoundTrip : public SharedService<SchemaSyncRoundTrip, ::testing::TestWithParam<Engine>> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << GetParam().unavailable;
  }
  Json diff(const Scratch& source, const Scratch& target) {
    return service_
        ->post("/api/schema/diff", {{"sourceConnection", source.profile()},
                                    {"sourceDatabase", source.database()},
                                    {"targetConnection", target.profile()},
                                    {"targetDatabase", target.database()}})
        .json();
  }
};

TEST_P(SchemaSyncRoundTrip, EveryDifferenceIsReportedAndTheSyncedTargetReadsBackLikeTheSource) {
  const RoundTrip* trip = nullptr;
  for (const auto& c : round_trips())
    if (c.engine == GetParam().id) trip = &c;
  ASSERT_NE(trip, nullptr);
  Scratch source(GetParam(), "zsrc"), target(GetParam(), "ztgt");
  source.load(trip->source);
  target.load(trip->target);

  Json reply = diff(source, target);
  ASSERT_TRUE(reply["success"]) << reply.dump();
  std::set<std::string> kinds;
  Json statements = Json::array();
  for (const auto& d : reply["diff"]["differences"]) {
    kinds.insert(d["type"].get<std::string>() + " " + d["table"].get<std::string>() +
                 (d.contains("column") ? "." + d["column"].get<std::string>() : ""));
    EXPECT_FALSE(d["destructive"].get<bool>()) << d.dump();
    statements.push_back(d["sql"]);
  }
  EXPECT_EQ(kinds, trip->kinds) << reply.dump(2);

  Json synced = service_
                    ->post("/api/schema/sync", {{"targetConnection", target.profile()},
                                                {"targetDatabase", target.database()},
                                                {"statements", statements}})
                    .json();
  ASSERT_TRUE(synced["success"]) << synced.dump() << "\n" << statements.dump(2);
  Json again = diff(source, target);
  ASSERT_TRUE(again["success"]) << again.dump();
  EXPECT_TRUE(again["diff"]["differences"].empty()) << again.dump(2);

  // Read back with the engine's own client: the catalogue says the same of both databases.
  for (const auto& sql : trip->same) EXPECT_EQ(target.native(sql), source.native(sql)) << sql;
  EXPECT_EQ(target.native(trip->check), trip->checked) << trip->check;
  // The target's row survived, and the column takes text beyond Latin-1 byte for byte.
  EXPECT_EQ(target.native("SELECT id, parent_id, title, qty FROM items"), (Rows{{"1", "1", "plain", "5"}}));
  Json written = service_->query(
      target.profile(), std::string("UPDATE `items` SET `title` = '") + kGreek + "' WHERE `id` = 1", target.database());
  ASSERT_TRUE(written["success"]) << written.dump();
  EXPECT_EQ(target.native(trip->title_hex), (Rows{{hex_of(kGreek)}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaSyncRoundTrip, ::testing::ValuesIn(zorva::test::engines()), engine_name);

}  // namespace

// ---- Names that need quoting, and the script in the engine's own SQL ----

class SchemaSyncOwnSql : public SharedService<SchemaSyncOwnSql, ::testing::TestWithParam<Engine>> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << GetParam().unavailable;
  }
  Json diff(const Scratch& source, const Scratch& target) {
    Json reply = service_
                     ->post("/api/schema/diff", {{"sourceConnection", source.profile()},
                                                 {"sourceDatabase", source.database()},
                                                 {"targetConnection", target.profile()},
                                                 {"targetDatabase", target.database()}})
                     .json();
    EXPECT_TRUE(reply["success"]) << reply.dump();
    return reply["diff"]["differences"];
  }
};

// Mixed case, a space and both quote characters in table, column, index and foreign-key names. The
// script the comparison writes is the target engine's own SQL (no backtick outside MariaDB): it runs as
// it stands in the engine's own client (psql with ON_ERROR_STOP, the mariadb client, the SQLite library)
// and through /schema/sync, and each time a second comparison finds nothing left to do.
TEST_P(SchemaSyncOwnSql, AwkwardNamesRoundTripThroughTheEnginesOwnClientAndTheService) {
  const std::string engine = engine_id(GetParam().type);
  const SqlDialect& dialect = sql_dialect(engine);
  auto q = [&](const std::string& name) { return dialect.quote_name(name); };
  const std::string parent = q("Parent Tab"), child = q("Odd \"Child\" it's");
  const std::string key_type = engine == "sqlite" ? "INTEGER" : "INT";
  Scratch source(GetParam(), "zqsrc");
  source.load("CREATE TABLE " + parent + " (" + q("Id") + " " + key_type + " PRIMARY KEY, " + q("Label Text") +
              " VARCHAR(40));\n"
              "CREATE TABLE " +
              child + " (" + q("Id") + " " + key_type + " PRIMARY KEY, " + q("Parent Id") + " " + key_type + ", " +
              q("it's \"quoted\"") + " VARCHAR(20), CONSTRAINT " + q("Child To Parent") + " FOREIGN KEY (" +
              q("Parent Id") + ") REFERENCES " + parent + " (" + q("Id") +
              "));\n"
              "CREATE INDEX " +
              q("Idx Mixed") + " ON " + child + " (" + q("it's \"quoted\"") + ");\n");

  for (const bool own_client : {true, false}) {
    SCOPED_TRACE(own_client ? "engine's own client" : "/schema/sync");
    Scratch target(GetParam(), "zqtgt");
    target.load("CREATE TABLE " + q("Gone Table") + " (" + q("X") + " INT);");
    const Json differences = diff(source, target);
    ASSERT_FALSE(differences.empty());
    Json statements = Json::array();
    std::string script = dialect.foreign_key_checks(false).empty() ? "" : dialect.foreign_key_checks(false) + ";\n";
    for (const auto& d : differences) {
      const std::string sql = d["sql"];
      if (engine != "mysql") {
        EXPECT_EQ(sql.find('`'), std::string::npos) << sql;
      }
      statements.push_back(sql);
      script += sql + "\n";
    }
    if (!dialect.foreign_key_checks(true).empty()) script += dialect.foreign_key_checks(true) + ";\n";
    if (own_client) {
      ASSERT_NO_THROW(target.load(script)) << script;
    } else {
      Json synced = service_
                        ->post("/api/schema/sync", {{"targetConnection", target.profile()},
                                                    {"targetDatabase", target.database()},
                                                    {"statements", statements}})
                        .json();
      ASSERT_TRUE(synced["success"]) << synced.dump() << "\n" << script;
    }
    EXPECT_TRUE(diff(source, target).empty()) << script;
    // The new tables carry the names as written, read back with the engine's own client.
    target.load("INSERT INTO " + parent + " VALUES (1, 'p');\nINSERT INTO " + child + " VALUES (7, 1, 'it''s');");
    EXPECT_EQ(target.native("SELECT " + q("Id") + ", " + q("it's \"quoted\"") + " FROM " + child),
              (Rows{{"7", "it's"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaSyncOwnSql, ::testing::ValuesIn(zorva::test::engines()), engine_name);
