// The reader of the front end's MySQL-form SQL over each engine that is not MySQL: what it rewrites,
// what it must leave alone, and which plan each MySQL-only statement becomes, one table of cases with
// the answer of each engine. Running the plans on real engines is in sqlite_calls_test.cpp and
// postgres_calls_test.cpp.
#include "db/mysql_form.h"
#include "sql/lexer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zorva;

namespace {

// An engine's expected text; nullptr where the case says nothing about that engine. The workspace's
// statements unless the case says the user wrote it.
struct RewriteCase {
  const char* label;
  std::string input;
  const char* sqlite;
  const char* postgres;
  SqlSource source = SqlSource::Workspace;
};

class MysqlFormRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(MysqlFormRewrite, RewritesOnlyWhatTheEngineCannotRead) {
  const auto& c = GetParam();
  if (c.sqlite) {
    EXPECT_EQ(rewrite_mysql_form(c.input, sqlite_dialect(), c.source), c.sqlite) << "SQLite: " << c.label;
  }
  if (c.postgres) {
    EXPECT_EQ(rewrite_mysql_form(c.input, postgres_dialect(), c.source), c.postgres) << "PostgreSQL: " << c.label;
  }
}

std::string case_name(const char* label) {
  std::string name;
  for (char c : std::string(label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlFormRewrite,
    ::testing::Values(
        RewriteCase{"backticks and LIMIT a, b", "SELECT * FROM `main`.`a``b` LIMIT 10, 5",
                    "SELECT * FROM `main`.`a``b` LIMIT 10, 5", "SELECT * FROM \"main\".\"a`b\" LIMIT 5 OFFSET 10"},
        RewriteCase{"backtick names", "SELECT * FROM `shop`.`orders`", "SELECT * FROM `shop`.`orders`",
                    "SELECT * FROM \"shop\".\"orders\""},
        RewriteCase{"inner quotes of backtick names", "SELECT `a``b`, `say \"hi\"` FROM t",
                    "SELECT `a``b`, `say \"hi\"` FROM t", "SELECT \"a`b\", \"say \"\"hi\"\"\" FROM t"},
        RewriteCase{"LIMIT a, b after a backtick name", "SELECT * FROM `t` LIMIT 100, 50",
                    "SELECT * FROM `t` LIMIT 100, 50", "SELECT * FROM \"t\" LIMIT 50 OFFSET 100"},
        RewriteCase{"plain LIMIT stays", "SELECT * FROM t LIMIT 10", "SELECT * FROM t LIMIT 10",
                    "SELECT * FROM t LIMIT 10"},
        RewriteCase{"literal contents untouched", "SELECT 'b''101'' 0x10 _binary ''x''', 'C:\\dir\\'",
                    "SELECT 'b''101'' 0x10 _binary ''x''', 'C:\\dir\\'",
                    "SELECT 'b''101'' 0x10 _binary ''x''', 'C:\\dir\\'"},
        RewriteCase{"literal contents untouched after LIMIT words", "SELECT 'LIMIT 1, 2 `x` 0x10', 'C:\\dir\\'",
                    "SELECT 'LIMIT 1, 2 `x` 0x10', 'C:\\dir\\'", "SELECT 'LIMIT 1, 2 `x` 0x10', 'C:\\dir\\'"},
        RewriteCase{"native backslashes untouched",
                    "SELECT replace(name, '\\', '/') FROM t WHERE p LIKE 'a\\_%' ESCAPE '\\'",
                    "SELECT replace(name, '\\', '/') FROM t WHERE p LIKE 'a\\_%' ESCAPE '\\'",
                    "SELECT replace(name, '\\', '/') FROM t WHERE p LIKE 'a\\_%' ESCAPE '\\'"},
        RewriteCase{"bit literals", "SELECT b'101', 0b11, B'0'", "SELECT 5, 3, 0", "SELECT b'101', 3, B'0'"},
        RewriteCase{"0b and b'' bit literals", "SELECT 0b101, b'101'", "SELECT 5, 5", "SELECT 5, b'101'"},
        // b'12' is no bit string: it reaches the engine as written and fails there (it once read as 2).
        RewriteCase{"bit literal with a digit that is not a bit", "SELECT b'12'", "SELECT b'12'", "SELECT b'12'"},
        RewriteCase{"_binary literal", "INSERT INTO t VALUES (_binary'AB')", "INSERT INTO t VALUES (X'4142')",
                    "INSERT INTO t VALUES ('\\x4142'::bytea)"},
        RewriteCase{"_binary literal in a select list", "SELECT _binary'AB'", "SELECT X'4142'",
                    "SELECT '\\x4142'::bytea"},
        RewriteCase{"0x as a VALUES item", "INSERT INTO t (a, b) VALUES (0xCAFE, 1), (1, 0xabc)",
                    "INSERT INTO t (a, b) VALUES (X'CAFE', 1), (1, X'0ABC')",
                    "INSERT INTO t (a, b) VALUES ('\\xcafe'::bytea, 1), (1, '\\x0abc'::bytea)"},
        RewriteCase{"0x and X'' as VALUES items", "INSERT INTO t (a, b) VALUES (0x00FF, X'0a1B')",
                    "INSERT INTO t (a, b) VALUES (X'00FF', X'0a1B')",
                    "INSERT INTO t (a, b) VALUES ('\\x00ff'::bytea, '\\x0a1b'::bytea)"},
        RewriteCase{"0x on the right of SET", "UPDATE t SET b = 0x00FF, c = 2 WHERE id = 0x10 LIMIT 1",
                    "UPDATE t SET b = X'00FF', c = 2 WHERE id = 0x10 LIMIT 1",
                    "UPDATE t SET b = '\\x00ff'::bytea, c = 2 WHERE id = 16 LIMIT 1"},
        RewriteCase{"odd count of hex digits on the right of SET", "UPDATE t SET b = 0xABC WHERE id = 1",
                    "UPDATE t SET b = X'0ABC' WHERE id = 1", "UPDATE t SET b = '\\x0abc'::bytea WHERE id = 1"},
        RewriteCase{"0x in an expression stays a number", "INSERT INTO t VALUES (0x10 + 1)",
                    "INSERT INTO t VALUES (0x10 + 1)", "INSERT INTO t VALUES (16 + 1)"},
        RewriteCase{"0x in a select list is a number", "SELECT 0x10 + 1", "SELECT 0x10 + 1", "SELECT 16 + 1"},
        RewriteCase{"X'..' stays", "SELECT X'AB'", "SELECT X'AB'", "SELECT X'AB'"},
        RewriteCase{"comments kept", "SELECT 1 -- b'1'\n/* 0x1 */", "SELECT 1 -- b'1'\n/* 0x1 */",
                    "SELECT 1 -- b'1'\n/* 0x1 */"},
        // The filter bar compares every column as text.
        RewriteCase{"LIKE on a backtick column", "SELECT * FROM `s`.`t` WHERE `id` LIKE '%1%' AND `t`.`n` NOT LIKE 'x'",
                    "SELECT * FROM `s`.`t` WHERE `id` LIKE '%1%' AND `t`.`n` NOT LIKE 'x'",
                    "SELECT * FROM \"s\".\"t\" WHERE CAST(\"id\" AS TEXT) LIKE '%1%' AND CAST(\"t\".\"n\" AS TEXT) NOT "
                    "LIKE 'x'"},
        // information_schema reads keep MySQL's upper-case keys (SQLite: see the catalogue test below).
        RewriteCase{"information_schema keys in capitals",
                    "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                    "'shop'",
                    nullptr,
                    "SELECT TABLE_NAME AS \"TABLE_NAME\", COLUMN_NAME AS \"COLUMN_NAME\", DATA_TYPE AS \"DATA_TYPE\" "
                    "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'shop'"},
        // PostgreSQL's own syntax passes untouched.
        RewriteCase{"PostgreSQL names, E'', dollar bodies and nested comments",
                    "SELECT \"Quoted\"::text, E'it\\'s `x`', $$ body `x` 0x10 $$, $fn$ a; b $fn$ FROM t /* a /* "
                    "nested */ `c` */",
                    nullptr,
                    "SELECT \"Quoted\"::text, E'it\\'s `x`', $$ body `x` 0x10 $$, $fn$ a; b $fn$ FROM t /* a /* "
                    "nested */ `c` */"},
        RewriteCase{"arrays, JSON operators and casts", "SELECT arr[1], data->>'k', '{1,2}'::int[] FROM t WHERE x @> y",
                    "SELECT arr[1], data->>'k', '{1,2}'::int[] FROM t WHERE x @> y",
                    "SELECT arr[1], data->>'k', '{1,2}'::int[] FROM t WHERE x @> y"},
        // The user's text keeps each engine's own reading of what it reads itself: SQLite's 0x… is a
        // number, PostgreSQL's X'…' a bit string and its catalogue keys lower-case; 0x…, which
        // PostgreSQL 15 does not read, is translated only where it stands alone as a value.
        RewriteCase{"user: X'' into a bit column", "INSERT INTO bits VALUES (X'1F', 1)",
                    "INSERT INTO bits VALUES (X'1F', 1)", "INSERT INTO bits VALUES (X'1F', 1)", SqlSource::User},
        RewriteCase{"user: 0x in a select list", "SELECT 0x1F", "SELECT 0x1F", "SELECT 0x1F", SqlSource::User},
        RewriteCase{"user: 0x as a VALUES item", "INSERT INTO t VALUES (0x1F)", "INSERT INTO t VALUES (0x1F)",
                    "INSERT INTO t VALUES ('\\x1f'::bytea)", SqlSource::User},
        RewriteCase{"user: 0x on the right of SET", "UPDATE t SET b = 0x1F WHERE id = 0x10",
                    "UPDATE t SET b = 0x1F WHERE id = 0x10", "UPDATE t SET b = '\\x1f'::bytea WHERE id = 0x10",
                    SqlSource::User},
        RewriteCase{"user: catalogue keys as the engine names them",
                    "SELECT TABLE_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'shop'", nullptr,
                    "SELECT TABLE_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'shop'", SqlSource::User},
        RewriteCase{"user: MySQL forms still translated", "SELECT `a`, b'101' FROM `t` LIMIT 5, 10",
                    "SELECT `a`, 5 FROM `t` LIMIT 5, 10", "SELECT \"a\", b'101' FROM \"t\" LIMIT 10 OFFSET 5",
                    SqlSource::User}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(MysqlFormRewrite, SqliteAnswersInformationSchemaFromItsCatalogue) {
  const std::string out = rewrite_mysql_form(
      "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'main' "
      "ORDER BY TABLE_NAME, ORDINAL_POSITION;",
      sqlite_dialect());
  EXPECT_EQ(out.find("information_schema"), std::string::npos);
  EXPECT_NE(out.find("pragma_table_info"), std::string::npos);
  EXPECT_NE(out.find(") AS COLUMNS WHERE TABLE_SCHEMA = 'main'"), std::string::npos) << out;
  // An alias of the caller's own is kept instead of ours.
  const std::string aliased =
      rewrite_mysql_form("SELECT t.TABLE_NAME FROM `information_schema`.`TABLES` t LIMIT 50", sqlite_dialect());
  EXPECT_NE(aliased.find(") t LIMIT 50"), std::string::npos) << aliased;
}

using K = MysqlFormPlan::Kind;

// A plan's kind, and for a native plan its statements.
struct Expect {
  K kind;
  std::vector<std::string> statements = {};
};

struct PlanCase {
  const char* label;
  std::string input;
  std::optional<Expect> sqlite;
  std::optional<Expect> postgres;
  SqlSource source = SqlSource::Workspace;
};

class MysqlFormPlans : public ::testing::TestWithParam<PlanCase> {};

void expect_plan(const MysqlFormDialect& dialect, const PlanCase& c, const Expect& expect) {
  const MysqlFormPlan plan = read_mysql_form(c.input, dialect, c.source);
  EXPECT_EQ(static_cast<int>(plan.kind), static_cast<int>(expect.kind))
      << dialect.label() << ": " << c.label << ": " << plan.message;
  if (expect.kind == K::Native || expect.kind == K::LimitedWrite) {
    EXPECT_EQ(plan.statements, expect.statements) << dialect.label() << ": " << c.label;
  }
}

TEST_P(MysqlFormPlans, MapsMysqlOnlyStatements) {
  const auto& c = GetParam();
  if (c.sqlite) expect_plan(sqlite_dialect(), c, *c.sqlite);
  if (c.postgres) expect_plan(postgres_dialect(), c, *c.postgres);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlFormPlans,
    ::testing::Values(
        PlanCase{"blank statement", "  -- nothing\n", Expect{K::NoOp}, Expect{K::NoOp}},
        PlanCase{"S1 create database", "CREATE DATABASE `shop` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci",
                 Expect{K::Error}, Expect{K::Native, {"CREATE SCHEMA \"shop\""}}},
        PlanCase{"S1 create database with a backtick in its name",
                 "CREATE DATABASE `new``db` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci", Expect{K::Error},
                 Expect{K::Native, {"CREATE SCHEMA \"new`db\""}}},
        PlanCase{"S2 alter database", "ALTER DATABASE `main` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin",
                 Expect{K::Error}, Expect{K::Error}},
        PlanCase{"S2 alter database character set", "ALTER DATABASE `db` CHARACTER SET utf8mb4", Expect{K::Error},
                 Expect{K::Error}},
        PlanCase{"S3 drop database", "DROP DATABASE `main`", Expect{K::Error},
                 Expect{K::Native, {"DROP SCHEMA \"main\" CASCADE"}}},
        PlanCase{"S3 drop database if exists", "DROP DATABASE IF EXISTS `old`", Expect{K::Error},
                 Expect{K::Native, {"DROP SCHEMA IF EXISTS \"old\" CASCADE"}}},
        PlanCase{"S4 foreign keys off", "SET FOREIGN_KEY_CHECKS = 0", Expect{K::ForeignKeys}, Expect{K::ForeignKeys}},
        PlanCase{"S5 truncate", "TRUNCATE TABLE `main`.`t`", Expect{K::Truncate},
                 Expect{K::Native, {"TRUNCATE TABLE \"main\".\"t\" RESTART IDENTITY"}}},
        PlanCase{"S5 truncate in a schema", "TRUNCATE TABLE `s`.`t`", Expect{K::Truncate},
                 Expect{K::Native, {"TRUNCATE TABLE \"s\".\"t\" RESTART IDENTITY"}}},
        PlanCase{"S6 drop several", "DROP TABLE IF EXISTS `main`.`a`, `main`.`b`",
                 Expect{K::Native, {"DROP TABLE IF EXISTS \"main\".\"a\"", "DROP TABLE IF EXISTS \"main\".\"b\""}},
                 Expect{K::Native, {"DROP TABLE IF EXISTS \"main\".\"a\", \"main\".\"b\""}}},
        PlanCase{"S6 drop one stays native", "DROP TABLE `main`.`a`", Expect{K::Native, {"DROP TABLE `main`.`a`"}},
                 Expect{K::Native, {"DROP TABLE \"main\".\"a\""}}},
        PlanCase{"S7 create like", "CREATE TABLE `main`.`copy` LIKE `main`.`src`", Expect{K::CreateLike},
                 Expect{K::CreateLike}},
        PlanCase{"S7 create like in a schema", "CREATE TABLE `s`.`n` LIKE `s`.`t`", Expect{K::CreateLike},
                 Expect{K::CreateLike}},
        PlanCase{"own CREATE TABLE LIKE stays native", "CREATE TABLE n (LIKE t INCLUDING ALL)",
                 Expect{K::Native, {"CREATE TABLE n (LIKE t INCLUDING ALL)"}},
                 Expect{K::Native, {"CREATE TABLE n (LIKE t INCLUDING ALL)"}}},
        PlanCase{"S9 rename", "RENAME TABLE `main`.`a` TO `main`.`b`",
                 Expect{K::Native, {"ALTER TABLE \"main\".\"a\" RENAME TO \"b\""}},
                 Expect{K::Native, {"ALTER TABLE \"main\".\"a\" RENAME TO \"b\""}}},
        PlanCase{"S9 rename in a schema", "RENAME TABLE `s`.`a` TO `s`.`b`",
                 Expect{K::Native, {"ALTER TABLE \"s\".\"a\" RENAME TO \"b\""}},
                 Expect{K::Native, {"ALTER TABLE \"s\".\"a\" RENAME TO \"b\""}}},
        PlanCase{
            "S9 rename across databases", "RENAME TABLE `main`.`a` TO `other`.`b`", Expect{K::Error},
            Expect{K::Native,
                   {"ALTER TABLE \"main\".\"a\" SET SCHEMA \"other\"", "ALTER TABLE \"other\".\"a\" RENAME TO \"b\""}}},
        PlanCase{"S9 move to another database", "RENAME TABLE `s`.`a` TO `t`.`a`", Expect{K::Error},
                 Expect{K::Native, {"ALTER TABLE \"s\".\"a\" SET SCHEMA \"t\""}}},
        PlanCase{"RENAME of anything but a table", "RENAME USER a TO b", Expect{K::Error}, Expect{K::Error}},
        PlanCase{"S10 optimize", "OPTIMIZE TABLE `main`.`a`, `main`.`b`", Expect{K::Maintenance},
                 Expect{K::Maintenance}},
        PlanCase{"S10 optimize in a schema", "OPTIMIZE TABLE `s`.`a`, `s`.`b`", Expect{K::Maintenance},
                 Expect{K::Maintenance}},
        PlanCase{"own ANALYZE stays native", "ANALYZE main", Expect{K::Native, {"ANALYZE main"}},
                 Expect{K::Native, {"ANALYZE main"}}},
        PlanCase{"own ANALYZE of a table stays native", "ANALYZE t", Expect{K::Native, {"ANALYZE t"}},
                 Expect{K::Native, {"ANALYZE t"}}},
        PlanCase{"S11 show tables", "SHOW TABLES FROM `main`", Expect{K::ShowTables}, Expect{K::ShowTables}},
        PlanCase{"S11 show tables of a schema", "SHOW TABLES FROM `s`", Expect{K::ShowTables}, Expect{K::ShowTables}},
        PlanCase{"S12 show create", "SHOW CREATE TABLE `t`", Expect{K::ShowCreate}, Expect{K::ShowCreate}},
        PlanCase{"S18 show databases", "SHOW DATABASES", Expect{K::ShowDatabases}, Expect{K::ShowDatabases}},
        PlanCase{"S18 processlist", "SHOW FULL PROCESSLIST", Expect{K::Error}, Expect{K::ShowProcesslist}},
        PlanCase{"own SHOW", "SHOW search_path", Expect{K::Error}, Expect{K::Native, {"SHOW search_path"}}},
        PlanCase{"other MySQL setting", "SET sql_mode = ''", Expect{K::Error},
                 Expect{K::Native, {"SET sql_mode = ''"}}},
        PlanCase{"own setting", "SET search_path TO public", Expect{K::Error},
                 Expect{K::Native, {"SET search_path TO public"}}},
        PlanCase{"create or replace view", "CREATE OR REPLACE VIEW `main`.`v` AS SELECT 1",
                 Expect{K::Native, {"DROP VIEW IF EXISTS \"main\".\"v\"", "CREATE VIEW `main`.`v` AS SELECT 1"}},
                 Expect{K::Native, {"CREATE OR REPLACE VIEW \"main\".\"v\" AS SELECT 1"}}},
        PlanCase{"USE main", "USE `main`", Expect{K::NoOp}, Expect{K::Use}},
        PlanCase{"USE a schema", "USE `s`", Expect{K::Error}, Expect{K::Use}},
        PlanCase{"start transaction", "START TRANSACTION", Expect{K::Native, {"BEGIN"}},
                 Expect{K::Native, {"START TRANSACTION"}}},
        // PostgreSQL has no LIMIT on writes: the filter alone decides the rows (never a physical address,
        // which partitions share), and more rows than the LIMIT undo the write (see LimitedWrite).
        PlanCase{"update with LIMIT 1", "UPDATE `s`.`t` SET `name` = 'x' WHERE `id` = '1' LIMIT 1",
                 Expect{K::Native, {"UPDATE `s`.`t` SET `name` = 'x' WHERE `id` = '1' LIMIT 1"}},
                 Expect{K::LimitedWrite, {"UPDATE \"s\".\"t\" SET \"name\" = 'x' WHERE \"id\" = '1'"}}},
        PlanCase{"delete with ORDER BY and LIMIT n", "DELETE FROM `t` WHERE `id` = 1 ORDER BY `id` LIMIT 2",
                 Expect{K::Native, {"DELETE FROM `t` WHERE `id` = 1 ORDER BY `id` LIMIT 2"}},
                 Expect{K::LimitedWrite, {"DELETE FROM \"t\" WHERE \"id\" = 1"}}},
        PlanCase{"delete of a whole table with LIMIT n", "DELETE FROM `t` LIMIT 10",
                 Expect{K::Native, {"DELETE FROM `t` LIMIT 10"}}, Expect{K::LimitedWrite, {"DELETE FROM \"t\""}}},
        // What the user writes runs as the engine reads it: a statement of the engine's own is never
        // turned into another one; only MySQL's forms are.
        PlanCase{"user: drop database", "DROP DATABASE demo", Expect{K::Error},
                 Expect{K::Native, {"DROP DATABASE demo"}}, SqlSource::User},
        PlanCase{"user: drop database if exists", "DROP DATABASE IF EXISTS `chinook`", Expect{K::Error},
                 Expect{K::Native, {"DROP DATABASE IF EXISTS \"chinook\""}}, SqlSource::User},
        PlanCase{"user: create database", "CREATE DATABASE demo", Expect{K::Error},
                 Expect{K::Native, {"CREATE DATABASE demo"}}, SqlSource::User},
        PlanCase{"user: create database with the engine's options",
                 "CREATE DATABASE demo WITH OWNER = DEFAULT ENCODING = 'UTF8' TEMPLATE template0", Expect{K::Error},
                 Expect{K::Native, {"CREATE DATABASE demo WITH OWNER = DEFAULT ENCODING = 'UTF8' TEMPLATE template0"}},
                 SqlSource::User},
        PlanCase{"user: create database with a character set", "CREATE DATABASE `demo` CHARACTER SET utf8mb4",
                 Expect{K::Error}, Expect{K::Native, {"CREATE SCHEMA \"demo\""}}, SqlSource::User},
        PlanCase{"user: create database if not exists", "CREATE DATABASE IF NOT EXISTS demo", Expect{K::Error},
                 Expect{K::Native, {"CREATE SCHEMA IF NOT EXISTS \"demo\""}}, SqlSource::User},
        PlanCase{"user: alter database", "ALTER DATABASE demo RENAME TO demo2", Expect{K::Error},
                 Expect{K::Native, {"ALTER DATABASE demo RENAME TO demo2"}}, SqlSource::User},
        PlanCase{"user: truncate", "TRUNCATE TABLE `t`", Expect{K::Truncate},
                 Expect{K::Native, {"TRUNCATE TABLE \"t\""}}, SqlSource::User},
        PlanCase{"user: own CREATE TABLE (LIKE …)", "CREATE TABLE n (LIKE t)", Expect{K::CreateLike},
                 Expect{K::Native, {"CREATE TABLE n (LIKE t)"}}, SqlSource::User},
        PlanCase{"user: psql meta-command", "\\c chinook", std::nullopt, Expect{K::ClientCommand}, SqlSource::User},
        PlanCase{"user: sqlite3 dot-command", ".read other.sql", Expect{K::ClientCommand}, std::nullopt,
                 SqlSource::User}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(MysqlFormPlans, ReadsNamesAndFlags) {
  for (const MysqlFormDialect* dialect : {&sqlite_dialect(), &postgres_dialect()}) {
    SCOPED_TRACE(std::string(dialect->label()));
    auto fk = read_mysql_form("SET FOREIGN_KEY_CHECKS=1", *dialect);
    EXPECT_TRUE(fk.enable);
    auto like = read_mysql_form("CREATE TABLE `main`.`a b` LIKE `src`", *dialect);
    EXPECT_EQ(like.target.schema, "main");
    EXPECT_EQ(like.target.name, "a b");
    EXPECT_EQ(like.source.schema, "");
    EXPECT_EQ(like.source.name, "src");
    auto show = read_mysql_form("SHOW CREATE TABLE `we``ird`", *dialect);
    EXPECT_EQ(show.target.name, "we`ird");
    auto maintenance = read_mysql_form("CHECK TABLE `main`.`a`, b QUICK", *dialect);
    ASSERT_EQ(maintenance.tables.size(), 2u);
    EXPECT_EQ(maintenance.operation, "CHECK");
    EXPECT_EQ(maintenance.tables[1].name, "b");
  }
}

TEST(MysqlFormPlans, ClientCommandsAreRefusedByName) {
  const MysqlFormPlan connect = read_mysql_form("\\connect chinook", postgres_dialect());
  EXPECT_EQ(connect.message,
            "\\connect is a command of the psql client, not SQL, and cannot run here: to run statements in another "
            "database, connect to it and run them there");
  EXPECT_EQ(read_mysql_form(".mode csv", sqlite_dialect()).message,
            ".mode is a command of the sqlite3 client, not SQL, and cannot run here");
}

// A client's command line is a statement of its own, ended by its line; inside a statement, a quote or a
// comment it is no command.
TEST(ScriptSplit, ClientCommandLinesStandAlone) {
  const std::string pg =
      "DROP DATABASE IF EXISTS chinook;\nCREATE DATABASE chinook;\n\n\\c chinook\nCREATE TABLE a (id int);\n"
      "SELECT '\n\\c x'; -- \\c y\n  \\i other.sql\nSELECT 1";
  EXPECT_EQ(sql::split_script(pg, sql::Dialect::PostgreSQL),
            (std::vector<std::string>{"DROP DATABASE IF EXISTS chinook", "CREATE DATABASE chinook", "\\c chinook",
                                      "CREATE TABLE a (id int)", "SELECT '\n\\c x'", "\\i other.sql", "SELECT 1"}));
  EXPECT_EQ(sql::split_statements(".open x.db\nSELECT 1;\nSELECT 1.5", sql::Dialect::SQLite),
            (std::vector<std::string>{".open x.db", "SELECT 1", "SELECT 1.5"}));
  // The MySQL family has no such lines here: its scripts are cut as before.
  EXPECT_EQ(sql::split_statements("SELECT 1;\n\\c x\nSELECT 2", sql::Dialect::MySQL),
            (std::vector<std::string>{"SELECT 1", "\\c x\nSELECT 2"}));
}

TEST(PostgresLexer, SplitKeepsDollarBodiesAndNestedComments) {
  const std::string script =
      "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $body$ BEGIN RETURN 1; END; $body$;\n"
      "/* outer /* inner; */ still comment; */ SELECT 'a;b', E'c\\';d';\n"
      "SELECT $$x;y$$";
  const auto parts = sql::split_statements(script, sql::Dialect::PostgreSQL);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $body$ BEGIN RETURN 1; END; $body$");
  EXPECT_EQ(parts[2], "SELECT $$x;y$$");
}

}  // namespace
