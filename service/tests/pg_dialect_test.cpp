// The PostgreSQL translation of the front end's MySQL-form SQL, text in → text out.
#include "db/postgres/pg_dialect.h"
#include "sql/lexer.h"

#include <gtest/gtest.h>

using namespace zorva;
using zorva::pg::PgPlan;

namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(PgDialect, LexicalTranslation) {
  const Case cases[] = {
      // backtick names → "…", inner quotes handled
      {"SELECT * FROM `shop`.`orders`", "SELECT * FROM \"shop\".\"orders\""},
      {"SELECT `a``b`, `say \"hi\"` FROM t", "SELECT \"a`b\", \"say \"\"hi\"\"\" FROM t"},
      // LIMIT a, b
      {"SELECT * FROM `t` LIMIT 100, 50", "SELECT * FROM \"t\" LIMIT 50 OFFSET 100"},
      {"SELECT * FROM t LIMIT 10", "SELECT * FROM t LIMIT 10"},
      // binary values stay binary; 0x… elsewhere is a number
      {"INSERT INTO t (a, b) VALUES (0x00FF, X'0a1B')",
       "INSERT INTO t (a, b) VALUES ('\\x00ff'::bytea, '\\x0a1b'::bytea)"},
      {"UPDATE t SET b = 0xABC WHERE id = 1", "UPDATE t SET b = '\\x0abc'::bytea WHERE id = 1"},
      {"SELECT 0x10 + 1", "SELECT 16 + 1"},
      {"SELECT _binary'AB'", "SELECT '\\x4142'::bytea"},
      {"SELECT 0b101, b'101'", "SELECT 5, b'101'"},
      // the filter bar compares every column as text
      {"SELECT * FROM `s`.`t` WHERE `id` LIKE '%1%' AND `t`.`n` NOT LIKE 'x'",
       "SELECT * FROM \"s\".\"t\" WHERE CAST(\"id\" AS TEXT) LIKE '%1%' AND CAST(\"t\".\"n\" AS TEXT) NOT LIKE 'x'"},
      // information_schema reads keep MySQL's upper-case keys
      {"SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'shop'",
       "SELECT TABLE_NAME AS \"TABLE_NAME\", COLUMN_NAME AS \"COLUMN_NAME\", DATA_TYPE AS \"DATA_TYPE\" FROM "
       "information_schema.COLUMNS WHERE TABLE_SCHEMA = 'shop'"},
      // PostgreSQL's own syntax passes untouched
      {"SELECT \"Quoted\"::text, E'it\\'s `x`', $$ body `x` 0x10 $$, $fn$ a; b $fn$ FROM t /* a /* nested */ `c` */",
       "SELECT \"Quoted\"::text, E'it\\'s `x`', $$ body `x` 0x10 $$, $fn$ a; b $fn$ FROM t /* a /* nested */ `c` */"},
      {"SELECT arr[1], data->>'k', '{1,2}'::int[] FROM t WHERE x @> y",
       "SELECT arr[1], data->>'k', '{1,2}'::int[] FROM t WHERE x @> y"},
      // string contents are never rewritten
      {"SELECT 'LIMIT 1, 2 `x` 0x10', 'C:\\dir\\'", "SELECT 'LIMIT 1, 2 `x` 0x10', 'C:\\dir\\'"},
  };
  for (const auto& c : cases) EXPECT_EQ(pg::rewrite_for_postgres(c.input), c.expected) << c.input;
}

TEST(PgDialect, StatementPlans) {
  struct PlanCase {
    const char* input;
    PgPlan::Kind kind;
    std::vector<std::string> statements;
  };
  using K = PgPlan::Kind;
  const PlanCase cases[] = {
      {"CREATE DATABASE `new``db` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci",
       K::Native,
       {"CREATE SCHEMA \"new`db\""}},
      {"DROP DATABASE IF EXISTS `old`", K::Native, {"DROP SCHEMA IF EXISTS \"old\" CASCADE"}},
      {"ALTER DATABASE `db` CHARACTER SET utf8mb4", K::Error, {}},
      {"SET FOREIGN_KEY_CHECKS = 0", K::ForeignKeys, {}},
      {"SET search_path TO public", K::Native, {"SET search_path TO public"}},
      {"TRUNCATE TABLE `s`.`t`", K::Native, {"TRUNCATE TABLE \"s\".\"t\" RESTART IDENTITY"}},
      {"CREATE TABLE `s`.`n` LIKE `s`.`t`", K::CreateLike, {}},
      {"CREATE TABLE n (LIKE t INCLUDING ALL)", K::Native, {"CREATE TABLE n (LIKE t INCLUDING ALL)"}},
      {"RENAME TABLE `s`.`a` TO `s`.`b`", K::Native, {"ALTER TABLE \"s\".\"a\" RENAME TO \"b\""}},
      {"RENAME TABLE `s`.`a` TO `t`.`a`", K::Native, {"ALTER TABLE \"s\".\"a\" SET SCHEMA \"t\""}},
      {"OPTIMIZE TABLE `s`.`a`, `s`.`b`", K::Maintenance, {}},
      {"ANALYZE t", K::Native, {"ANALYZE t"}},
      {"SHOW TABLES FROM `s`", K::ShowTables, {}},
      {"SHOW CREATE TABLE `t`", K::ShowCreate, {}},
      {"SHOW DATABASES", K::ShowDatabases, {}},
      {"SHOW FULL PROCESSLIST", K::ShowProcesslist, {}},
      {"SHOW search_path", K::Native, {"SHOW search_path"}},
      {"USE `s`", K::Use, {}},
      {"UPDATE `s`.`t` SET `name` = 'x' WHERE `id` = '1' LIMIT 1",
       K::Native,
       {"UPDATE \"s\".\"t\" SET \"name\" = 'x' WHERE ctid = (SELECT ctid FROM \"s\".\"t\" WHERE \"id\" = '1' LIMIT "
        "1)"}},
      {"DELETE FROM `t` WHERE `id` = 1 ORDER BY `id` LIMIT 2",
       K::Native,
       {"DELETE FROM \"t\" WHERE ctid = ANY(ARRAY(SELECT ctid FROM \"t\" WHERE \"id\" = 1 ORDER BY \"id\" LIMIT 2))"}},
  };
  for (const auto& c : cases) {
    const PgPlan plan = pg::plan_for_postgres(c.input);
    EXPECT_EQ(static_cast<int>(plan.kind), static_cast<int>(c.kind)) << c.input;
    if (c.kind == K::Native) {
      EXPECT_EQ(plan.statements, c.statements) << c.input;
    }
  }
}

TEST(PgDialect, SplitKeepsDollarBodiesAndNestedComments) {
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
