// Schema comparison through the real service on real engines: fixture pairs on one engine and across
// engines give the expected kinds of change; synchronising them makes the next comparison empty and
// keeps the target's rows; a failing batch stops where it failed and says so.
#include "compare/schema_diff.h"
#include "db/engine_registry.h"
#include "support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace zorva;
using namespace zorva::test;

namespace {

const char* kSourceDdl =
    "CREATE TABLE users (id INTEGER PRIMARY KEY, name VARCHAR(64) NOT NULL, email VARCHAR(120), score DECIMAL(10,2));\n"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, user_id INTEGER, total DOUBLE PRECISION, note TEXT);\n";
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
      if (engine == "postgres") service_->query(test_postgres().profile(), "DROP DATABASE IF EXISTS `" + name + "`");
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
    Json made = service_->query(side.profile, "CREATE DATABASE `" + name + "`;");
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
  const std::set<std::string> expected = {"CREATE_TABLE orders", "MODIFY_COLUMN users.name", "ADD_COLUMN users.email",
                                          "DROP_COLUMN users.legacy", "DROP_TABLE old_log"};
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
    for (const auto& d : reply["diff"]["differences"]) {
      const std::string column = d.contains("column") ? "." + d["column"].get<std::string>() : "";
      kinds.insert(d["type"].get<std::string>() + " " + d["table"].get<std::string>() + column);
      EXPECT_EQ(d["destructive"].get<bool>(), d["type"] == "DROP_COLUMN" || d["type"] == "DROP_TABLE") << d.dump();
      statements.push_back(d["sql"]);
    }
    EXPECT_EQ(kinds, expected) << reply.dump(2);
    const Json& stats = reply["diff"]["stats"];
    EXPECT_EQ(stats["totalDiffs"], 5);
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
       "CREATE TABLE `s`.`t` (\n  `id` integer GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n  `on` boolean NULL DEFAULT "
       "TRUE,\n  PRIMARY KEY (`id`)\n);"},
      {"sqlite3",
       "CREATE TABLE `main`.`t` (\n  `id` INTEGER PRIMARY KEY AUTOINCREMENT,\n  `on` boolean NULL DEFAULT 1\n);"},
      {"MariaDB",
       "CREATE TABLE `s`.`t` (\n  `id` int NOT NULL AUTO_INCREMENT,\n  `on` tinyint(1) NULL DEFAULT 1,\n  PRIMARY KEY "
       "(`id`)\n);"},
  };
  for (const auto& c : cases) {
    const std::string source = engine_id(c.target) == "mysql" ? "sqlite" : "mysql";
    Json diff = compare::diff_schemas({source, "a", tables}, {c.target, "s", Json::object()},
                                      [](const std::string&) { return Json::object(); });
    ASSERT_EQ(diff["differences"].size(), 1u) << c.target;
    EXPECT_EQ(diff["differences"][0]["sql"], c.sql) << c.target;
  }
}

TEST(SchemaDiffStatements, NamesWithQuotesAndBackticksAreQuoted) {
  compare::SchemaSide source{"mysql", "a",
                             Json::parse(R"J({"we`ird 'name'":[{"name":"c`1","type":"int(11)","primaryKey":true}]})J")};
  compare::SchemaSide target{"mysql", "b`db", Json::object()};
  Json diff = compare::diff_schemas(source, target, [](const std::string&) { return Json::object(); });
  ASSERT_EQ(diff["differences"].size(), 1u);
  EXPECT_EQ(diff["differences"][0]["sql"],
            "CREATE TABLE `b``db`.`we``ird 'name'` (\n  `c``1` int(11) NOT NULL,\n  PRIMARY KEY (`c``1`)\n);");
}

}  // namespace
