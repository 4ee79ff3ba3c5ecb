#pragma once
// Runs the front end's MySQL-form SQL on PostgreSQL, where a front-end "database" is a schema of the
// connected PostgreSQL database. Two levels, as for SQLite:
//  - statement level: the MySQL-only statements the workbench sends become a plan that the session
//    carries out (CREATE/DROP DATABASE → schemas, the foreign-key switch, TRUNCATE, CREATE TABLE … LIKE,
//    RENAME TABLE, table maintenance, SHOW …);
//  - lexical level, for everything else: backtick identifiers → "…", LIMIT a, b, UPDATE/DELETE … LIMIT n,
//    binary literals, 0x… numbers, LIKE on any column, upper-case keys of information_schema reads.
//    PostgreSQL's own syntax ("…" names, E'…', $tag$ bodies, :: casts) and the contents of string
//    literals pass untouched.
#include "sql/statement_cursor.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorva::pg {

using sql::QualifiedName;

struct PgPlan {
  enum class Kind {
    Native,         // run `statements` in order (inside a savepoint when more than one)
    Error,          // `message`
    ShowDatabases,
    ShowTables,     // `target.schema`, optional `pattern`
    ShowCreate,     // `target`
    ShowProcesslist,
    CreateLike,     // `target` made like `source`
    Maintenance,    // `operation` over `tables`
    ForeignKeys,    // `enable`
    Use,            // `target.name` becomes the search path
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
};

PgPlan plan_for_postgres(std::string_view statement);

// The lexical level alone (exposed for tests).
std::string rewrite_for_postgres(std::string_view statement);

std::string qualified(const QualifiedName& name);  // "schema"."name" or "name"
// A standard SQL text literal ('' doubled; backslashes are plain characters in PostgreSQL).
std::string literal(const std::string& text);

}  // namespace zorva::pg
