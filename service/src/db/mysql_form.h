#pragma once
// The one reader of the front end's MySQL-form SQL for every engine that is not MySQL. It walks the
// tokens of a statement once, on two levels:
//  - statement level: the MySQL-only statements the workbench sends (database statements, USE, the
//    foreign-key switch, TRUNCATE, multi-table DROP, CREATE TABLE … LIKE, CREATE OR REPLACE VIEW,
//    RENAME TABLE, table maintenance, SHOW …, UPDATE/DELETE … LIMIT n) become a plan that the session
//    carries out;
//  - lexical level, for everything else: backtick names, LIMIT a, b, binary and bit literals, 0x…
//    values, LIKE on any column and the information_schema reads.
// What the target engine reads natively is left alone; for the rest the reader asks the engine's dialect
// (db/dialect.h: MysqlFormDialect), so quoting, renames and literals are written once per engine. The
// engine's own syntax and the contents of string literals pass untouched.
#include "db/dialect.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorva {

struct MysqlFormPlan {
  enum class Kind {
    Native,        // run `statements` in order (inside a savepoint when more than one)
    Error,         // `message`
    NoOp,          // accepted, nothing to do
    ShowDatabases,
    ShowTables,    // `target.schema`, optional `pattern` (LIKE), `full` adds Table_type
    ShowCreate,    // `target`
    ShowProcesslist,
    CreateLike,    // `target` made like `source`
    Truncate,      // `target`
    Maintenance,   // `operation` (ANALYZE, CHECK, OPTIMIZE, REPAIR) over `tables`
    ForeignKeys,   // `enable`
    Use,           // `target.name` becomes the default schema
  };
  Kind kind = Kind::Native;
  std::vector<std::string> statements;
  std::string message;
  sql::QualifiedName target;
  sql::QualifiedName source;
  std::string pattern;
  std::string operation;
  std::vector<sql::QualifiedName> tables;
  bool enable = false;
  bool full = false;

  static MysqlFormPlan error(std::string message);
  static MysqlFormPlan native(std::vector<std::string> statements);
  static MysqlFormPlan of(Kind kind);
};

// The plan for one statement in MySQL form on `dialect`'s engine.
MysqlFormPlan read_mysql_form(std::string_view statement, const MysqlFormDialect& dialect);

// The lexical level alone (exposed for tests).
std::string rewrite_mysql_form(std::string_view statement, const MysqlFormDialect& dialect);

}  // namespace zorva
