// Statement splitting: quotes, comments and routine bodies must never split a statement, and each
// dialect reads its own quoting (a backslash escapes only in MySQL).
#include "sql/lexer.h"

#include <gtest/gtest.h>

using zorva::sql::Dialect;
using zorva::sql::split_statements;

namespace {

struct SplitCase {
  const char* label;
  Dialect dialect;
  std::string script;
  std::vector<std::string> statements;
};

class Splitter : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitter, SplitsAtTopLevelSemicolonsOnly) {
  const auto& c = GetParam();
  EXPECT_EQ(split_statements(c.script, c.dialect), c.statements) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Splitter,
    ::testing::Values(
        SplitCase{"plain", Dialect::MySQL, "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        SplitCase{"blank and empty statements dropped", Dialect::MySQL, " ;; \n SELECT 1 ;\n\n", {"SELECT 1"}},
        SplitCase{"semicolon in single quotes", Dialect::MySQL, "SELECT 'a;b'; SELECT 2", {"SELECT 'a;b'", "SELECT 2"}},
        SplitCase{"doubled quote", Dialect::MySQL, "SELECT 'it''s;'; SELECT 2", {"SELECT 'it''s;'", "SELECT 2"}},
        SplitCase{"MySQL backslash-escaped quote",
                  Dialect::MySQL,
                  "INSERT INTO t VALUES ('O\\'Brien;'); SELECT 2",
                  {"INSERT INTO t VALUES ('O\\'Brien;')", "SELECT 2"}},
        SplitCase{"MySQL value ending in a backslash",
                  Dialect::MySQL,
                  "SELECT 'C:\\\\dir\\\\'; SELECT 2",
                  {"SELECT 'C:\\\\dir\\\\'", "SELECT 2"}},
        SplitCase{"SQLite value ending in a backslash",
                  Dialect::SQLite,
                  "SELECT 'C:\\dir\\'; SELECT 2",
                  {"SELECT 'C:\\dir\\'", "SELECT 2"}},
        SplitCase{"MySQL double-quoted text",
                  Dialect::MySQL,
                  "SELECT \"a;\\\"b\"; SELECT 2",
                  {"SELECT \"a;\\\"b\"", "SELECT 2"}},
        SplitCase{"SQLite double-quoted identifier",
                  Dialect::SQLite,
                  "SELECT \"a;\"\"b\" FROM t; SELECT 2",
                  {"SELECT \"a;\"\"b\" FROM t", "SELECT 2"}},
        SplitCase{"doubled backtick",
                  Dialect::MySQL,
                  "SELECT `a``;b` FROM t; SELECT 2",
                  {"SELECT `a``;b` FROM t", "SELECT 2"}},
        SplitCase{"SQLite bracket identifier",
                  Dialect::SQLite,
                  "SELECT [a;b] FROM t; SELECT 2",
                  {"SELECT [a;b] FROM t", "SELECT 2"}},
        SplitCase{
            "dash comment", Dialect::MySQL, "SELECT 1 -- no; split\n; SELECT 2", {"SELECT 1 -- no; split", "SELECT 2"}},
        SplitCase{"hash comment on MySQL",
                  Dialect::MySQL,
                  "SELECT 1 # no; split\n; SELECT 2",
                  {"SELECT 1 # no; split", "SELECT 2"}},
        SplitCase{"block comment", Dialect::MySQL, "SELECT /* ; */ 1; SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        SplitCase{"executable comment",
                  Dialect::MySQL,
                  "/*!40101 SET NAMES utf8mb4; */; SELECT 2",
                  {"/*!40101 SET NAMES utf8mb4; */", "SELECT 2"}},
        SplitCase{"comment-only statement dropped", Dialect::MySQL, "-- header\n; SELECT 2", {"SELECT 2"}},
        SplitCase{"MySQL '--' without a blank is not a comment",
                  Dialect::MySQL,
                  "SELECT 5--1; SELECT 2",
                  {"SELECT 5--1", "SELECT 2"}},
        SplitCase{
            "procedure body",
            Dialect::MySQL,
            "CREATE PROCEDURE p() BEGIN DECLARE x INT; SET x = 1; IF x > 0 THEN SELECT x; END IF; END; CALL p()",
            {"CREATE PROCEDURE p() BEGIN DECLARE x INT; SET x = 1; IF x > 0 THEN SELECT x; END IF; END", "CALL p()"}},
        SplitCase{"definer and nested blocks",
                  Dialect::MySQL,
                  "CREATE DEFINER=`root`@`%` PROCEDURE p() BEGIN WHILE 0 DO BEGIN SELECT 1; END; END WHILE; "
                  "SELECT CASE WHEN 1 THEN 2 END; END; SELECT 3",
                  {"CREATE DEFINER=`root`@`%` PROCEDURE p() BEGIN WHILE 0 DO BEGIN SELECT 1; END; END WHILE; "
                   "SELECT CASE WHEN 1 THEN 2 END; END",
                   "SELECT 3"}},
        SplitCase{"function without body block",
                  Dialect::MySQL,
                  "CREATE FUNCTION f() RETURNS INT RETURN 1; SELECT f()",
                  {"CREATE FUNCTION f() RETURNS INT RETURN 1", "SELECT f()"}},
        SplitCase{"SQLite trigger",
                  Dialect::SQLite,
                  "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET n = n + 1; INSERT INTO log VALUES (CASE WHEN "
                  "1 THEN 'a;' END); END; SELECT 1",
                  {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET n = n + 1; INSERT INTO log VALUES (CASE "
                   "WHEN 1 THEN 'a;' END); END",
                   "SELECT 1"}},
        SplitCase{"BEGIN transaction is not a body",
                  Dialect::SQLite,
                  "BEGIN; UPDATE t SET a = 1; COMMIT",
                  {"BEGIN", "UPDATE t SET a = 1", "COMMIT"}},
        SplitCase{
            "unterminated quote keeps the rest", Dialect::MySQL, "SELECT 'abc; SELECT 2", {"SELECT 'abc; SELECT 2"}}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(FirstKeyword, SkipsCommentsAndParentheses) {
  EXPECT_EQ(zorva::sql::first_keyword("/* x */ -- y\n select 1", Dialect::MySQL), "SELECT");
  EXPECT_EQ(zorva::sql::first_keyword("(SELECT 1) UNION (SELECT 2)", Dialect::MySQL), "SELECT");
  EXPECT_EQ(zorva::sql::first_keyword("  ", Dialect::MySQL), "");
}

// The keyword skips opening parentheses while the words stop at them; the words stop at the first
// significant token that is not a word and at the limit; one pass gives both.
TEST(StatementHead, KeywordAndOpeningWords) {
  struct Case {
    const char* sql;
    size_t max_words;
    const char* keyword;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"/* x */ create or replace -- y\n view v AS SELECT 1",
       6,
       "CREATE",
       {"CREATE", "OR", "REPLACE", "VIEW", "V", "AS"}},
      {"CREATE OR REPLACE VIEW v AS SELECT 1", 3, "CREATE", {"CREATE", "OR", "REPLACE"}},
      {"(SELECT 1) UNION (SELECT 2)", 6, "SELECT", {}},
      {"DROP TABLE `t`", 6, "DROP", {"DROP", "TABLE"}},
      {"select 1", 0, "SELECT", {}},
      {"'text' SELECT", 6, "", {}},
      {"  ", 6, "", {}},
  };
  for (const auto& c : cases) {
    const auto head = zorva::sql::statement_head(c.sql, Dialect::MySQL, c.max_words);
    EXPECT_EQ(head.keyword, c.keyword) << c.sql;
    EXPECT_EQ(head.keyword, zorva::sql::first_keyword(c.sql, Dialect::MySQL)) << c.sql;
    EXPECT_EQ(head.words, c.words) << c.sql;
  }
  // SQLite reads "…" as a name, so the words stop there; in MySQL form it is a string.
  EXPECT_EQ(zorva::sql::statement_head("ALTER TABLE \"t\" ADD c", Dialect::SQLite, 6).words,
            (std::vector<std::string>{"ALTER", "TABLE"}));
}

}  // namespace
