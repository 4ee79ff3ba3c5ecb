// The SQLite translation: what it rewrites, what it must leave alone, and which plan each MySQL-only
// statement becomes. Running the plans on real files is in sqlite_calls_test.cpp.
#include "sql/sqlite_dialect.h"

#include <gtest/gtest.h>

using namespace zorva::sql;

namespace {

struct RewriteCase {
  const char* label;
  std::string input;
  std::string output;
};

class SqliteRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(SqliteRewrite, RewritesOnlyWhatSqliteCannotRead) {
  EXPECT_EQ(rewrite_for_sqlite(GetParam().input), GetParam().output) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteRewrite,
    ::testing::Values(RewriteCase{"backticks and LIMIT a, b stay", "SELECT * FROM `main`.`a``b` LIMIT 10, 5",
                                  "SELECT * FROM `main`.`a``b` LIMIT 10, 5"},
                      RewriteCase{"literal contents untouched", "SELECT 'b''101'' 0x10 _binary ''x''', 'C:\\dir\\'",
                                  "SELECT 'b''101'' 0x10 _binary ''x''', 'C:\\dir\\'"},
                      RewriteCase{"native backslashes untouched",
                                  "SELECT replace(name, '\\', '/') FROM t WHERE p LIKE 'a\\_%' ESCAPE '\\'",
                                  "SELECT replace(name, '\\', '/') FROM t WHERE p LIKE 'a\\_%' ESCAPE '\\'"},
                      RewriteCase{"bit literals", "SELECT b'101', 0b11, B'0'", "SELECT 5, 3, 0"},
                      RewriteCase{"_binary literal", "INSERT INTO t VALUES (_binary'AB')",
                                  "INSERT INTO t VALUES (X'4142')"},
                      RewriteCase{"0x as a VALUES item", "INSERT INTO t (a, b) VALUES (0xCAFE, 1), (1, 0xabc)",
                                  "INSERT INTO t (a, b) VALUES (X'CAFE', 1), (1, X'0ABC')"},
                      RewriteCase{"0x on the right of SET", "UPDATE t SET b = 0x00FF, c = 2 WHERE id = 0x10 LIMIT 1",
                                  "UPDATE t SET b = X'00FF', c = 2 WHERE id = 0x10 LIMIT 1"},
                      RewriteCase{"0x in an expression stays a number", "INSERT INTO t VALUES (0x10 + 1)",
                                  "INSERT INTO t VALUES (0x10 + 1)"},
                      RewriteCase{"X'..' stays", "SELECT X'AB'", "SELECT X'AB'"},
                      RewriteCase{"comments kept", "SELECT 1 -- b'1'\n/* 0x1 */", "SELECT 1 -- b'1'\n/* 0x1 */"}));

TEST(SqliteRewrite, InformationSchemaColumnsBecomesACatalogueQuery) {
  const std::string out = rewrite_for_sqlite(
      "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'main' "
      "ORDER BY TABLE_NAME, ORDINAL_POSITION;");
  EXPECT_EQ(out.find("information_schema"), std::string::npos);
  EXPECT_NE(out.find("pragma_table_info"), std::string::npos);
  EXPECT_NE(out.find(") AS COLUMNS WHERE TABLE_SCHEMA = 'main'"), std::string::npos) << out;
  // An alias of the caller's own is kept instead of ours.
  const std::string aliased = rewrite_for_sqlite("SELECT t.TABLE_NAME FROM `information_schema`.`TABLES` t LIMIT 50");
  EXPECT_NE(aliased.find(") t LIMIT 50"), std::string::npos) << aliased;
}

struct PlanCase {
  const char* label;
  std::string input;
  SqlitePlan::Kind kind;
  std::vector<std::string> statements;  // for Native
};

class SqlitePlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SqlitePlans, MapsMysqlOnlyStatements) {
  const auto& c = GetParam();
  const SqlitePlan plan = plan_for_sqlite(c.input);
  EXPECT_EQ(static_cast<int>(plan.kind), static_cast<int>(c.kind)) << c.label << ": " << plan.message;
  if (c.kind == SqlitePlan::Kind::Native) {
    EXPECT_EQ(plan.statements, c.statements) << c.label;
  }
}

using K = SqlitePlan::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlitePlans,
    ::testing::Values(
        PlanCase{"S1 create database",
                 "CREATE DATABASE `shop` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci",
                 K::Error,
                 {}},
        PlanCase{"S2 alter database", "ALTER DATABASE `main` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", K::Error, {}},
        PlanCase{"S3 drop database", "DROP DATABASE `main`", K::Error, {}},
        PlanCase{"S4 foreign keys off", "SET FOREIGN_KEY_CHECKS = 0", K::ForeignKeys, {}},
        PlanCase{"S5 truncate", "TRUNCATE TABLE `main`.`t`", K::Truncate, {}},
        PlanCase{"S6 drop several",
                 "DROP TABLE IF EXISTS `main`.`a`, `main`.`b`",
                 K::Native,
                 {"DROP TABLE IF EXISTS \"main\".\"a\"", "DROP TABLE IF EXISTS \"main\".\"b\""}},
        PlanCase{"S6 drop one stays native", "DROP TABLE `main`.`a`", K::Native, {"DROP TABLE `main`.`a`"}},
        PlanCase{"S7 create like", "CREATE TABLE `main`.`copy` LIKE `main`.`src`", K::CreateLike, {}},
        PlanCase{"S9 rename",
                 "RENAME TABLE `main`.`a` TO `main`.`b`",
                 K::Native,
                 {"ALTER TABLE \"main\".\"a\" RENAME TO \"b\""}},
        PlanCase{"S9 rename across files", "RENAME TABLE `main`.`a` TO `other`.`b`", K::Error, {}},
        PlanCase{"S10 optimize", "OPTIMIZE TABLE `main`.`a`, `main`.`b`", K::Maintenance, {}},
        PlanCase{"own ANALYZE stays native", "ANALYZE main", K::Native, {"ANALYZE main"}},
        PlanCase{"S11 show tables", "SHOW TABLES FROM `main`", K::ShowTables, {}},
        PlanCase{"S12 show create", "SHOW CREATE TABLE `t`", K::ShowCreate, {}},
        PlanCase{"S18 show databases", "SHOW DATABASES", K::ShowDatabases, {}},
        PlanCase{"S18 processlist", "SHOW FULL PROCESSLIST", K::Error, {}},
        PlanCase{"other MySQL setting", "SET sql_mode = ''", K::Error, {}},
        PlanCase{"create or replace view",
                 "CREATE OR REPLACE VIEW `main`.`v` AS SELECT 1",
                 K::Native,
                 {"DROP VIEW IF EXISTS \"main\".\"v\"", "CREATE VIEW `main`.`v` AS SELECT 1"}},
        PlanCase{"USE main", "USE `main`", K::NoOp, {}},
        PlanCase{"start transaction", "START TRANSACTION", K::Native, {"BEGIN"}}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(SqlitePlans, ReadsNamesAndFlags) {
  auto fk = plan_for_sqlite("SET FOREIGN_KEY_CHECKS=1");
  EXPECT_TRUE(fk.enable);
  auto like = plan_for_sqlite("CREATE TABLE `main`.`a b` LIKE `src`");
  EXPECT_EQ(like.target.schema, "main");
  EXPECT_EQ(like.target.name, "a b");
  EXPECT_EQ(like.source.schema, "");
  EXPECT_EQ(like.source.name, "src");
  auto show = plan_for_sqlite("SHOW CREATE TABLE `we``ird`");
  EXPECT_EQ(show.target.name, "we`ird");
  auto maintenance = plan_for_sqlite("CHECK TABLE `main`.`a`, b QUICK");
  ASSERT_EQ(maintenance.tables.size(), 2u);
  EXPECT_EQ(maintenance.operation, "CHECK");
  EXPECT_EQ(maintenance.tables[1].name, "b");
}

}  // namespace
