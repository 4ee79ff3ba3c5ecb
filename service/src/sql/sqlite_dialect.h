#pragma once
// Runs the front end's MySQL-form SQL on SQLite. Two levels:
//  - statement level: the MySQL-only statements the workbench sends (database statements, foreign-key
//    switch, TRUNCATE, multi-table DROP, CREATE TABLE … LIKE, RENAME TABLE, table maintenance, SHOW …)
//    become a plan that the SQLite session carries out;
//  - lexical level, for everything else: bit literals, _binary literals, 0x… values and the
//    information_schema tables the workbench reads. Backtick identifiers and LIMIT a, b are native
//    SQLite; the contents of string literals are never touched.
#include "sql/statement_cursor.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::sql {

struct SqlitePlan {
  enum class Kind {
    Native,        // run `statements` in order (inside a savepoint when more than one)
    Error,         // `message`
    NoOp,          // accepted, nothing to do (USE main)
    ShowDatabases,
    ShowTables,    // `target.schema`, optional `pattern` (LIKE), `full` adds Table_type
    ShowCreate,    // `target`
    CreateLike,    // `target` made like `source`
    Truncate,      // `target`
    Maintenance,   // `operation` (ANALYZE, CHECK, OPTIMIZE, REPAIR) over `tables`
    ForeignKeys,   // `enable`
  };
  Kind kind = Kind::Native;
  std::vector<std::string> statements;
  std::string message;
  QualifiedName target;
  QualifiedName source;
  std::string pattern;
  std::string operation;
  std::vector<QualifiedName> tables;
  bool enable = false;
  bool full = false;
};

SqlitePlan plan_for_sqlite(std::string_view statement);

// The lexical level alone (exposed for tests).
std::string rewrite_for_sqlite(std::string_view statement);

// "…" quoting for SQLite, with a schema when given.
std::string sqlite_quote(const std::string& identifier);
std::string sqlite_qualified(const QualifiedName& name);

}  // namespace zorva::sql
