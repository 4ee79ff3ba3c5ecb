#pragma once
// The one reader of the front end's MySQL-form SQL for every engine that is not MySQL. It walks the
// tokens of a statement once, on two levels:
//  - statement level: the MySQL-only statements the workbench sends (database statements, USE, the
//    foreign-key switch, TRUNCATE, multi-table DROP, CREATE TABLE … LIKE, CREATE OR REPLACE VIEW,
//    RENAME TABLE, table maintenance, SHOW …, UPDATE/DELETE … LIMIT n) become a plan that the session
//    carries out; a statement the engine reads itself keeps its own meaning;
//  - lexical level, for everything else: backtick names, LIMIT a, b, binary and bit literals, 0x…
//    values, LIKE on any column and the information_schema reads.
// What the target engine reads natively is left alone; for the rest the reader asks the engine's dialect
// (db/dialect.h: MysqlFormDialect), so quoting, renames and literals are written once per engine. The
// engine's own syntax and the contents of string literals pass untouched.
#include "db/dialect.h"
#include "db/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

struct MysqlFormPlan {
  enum class Kind {
    Native,         // run `statements` in order (inside a savepoint when more than one)
    Error,          // `message`
    ClientCommand,  // a line of the engine's command-line client, refused with `message` (a script stops)
    NoOp,           // accepted, nothing to do
    ShowDatabases,
    ShowTables,  // `target.schema`, optional `pattern` (LIKE), `full` adds Table_type
    ShowCreate,  // `target`
    ShowProcesslist,
    CreateLike,   // `target` made like `source`
    Truncate,     // `target`
    Maintenance,  // `operation` (ANALYZE, CHECK, OPTIMIZE, REPAIR) over `tables`
    ForeignKeys,  // `enable`
    Use,          // `target.name` becomes the default schema
    // UPDATE/DELETE … LIMIT n on an engine without such a LIMIT: `statements` holds the write without
    // its ORDER BY and LIMIT, which runs as one unit and is undone when it changed more than `limit`
    // rows (the rows are the ones its filter decides, never picked by a physical address).
    LimitedWrite,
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
  std::int64_t limit = 0;

  static MysqlFormPlan error(std::string message);
  static MysqlFormPlan native(std::vector<std::string> statements);
  static MysqlFormPlan of(Kind kind);
};

// The plan for one statement in MySQL form on `dialect`'s engine, written by `source`.
MysqlFormPlan read_mysql_form(std::string_view statement, const MysqlFormDialect& dialect,
                              SqlSource source = SqlSource::User);

// The lexical level alone (exposed for tests).
std::string rewrite_mysql_form(std::string_view statement, const MysqlFormDialect& dialect,
                               SqlSource source = SqlSource::User);

// UPDATE … LIMIT n / DELETE … LIMIT n (the significant tokens of `statement` in `c`) without its ORDER BY
// and LIMIT, with n in `limit`; "" when the statement has no such LIMIT.
std::string limited_write(std::string_view statement, const sql::Cursor& c, std::int64_t& limit);

// The one native statement that an EXPLAIN of `statement` reads on `dialect`'s engine; throws
// QueryFailed for a refused statement or one that is not a single native statement.
std::string explained_statement(std::string_view statement, const MysqlFormDialect& dialect);

// What carries out a plan, shared by the sessions that read MySQL form.
//
// How a session runs several statements as one: the statement that opens the unit, the one that keeps
// it, and the ones that undo it.
struct AtomicUnit {
  const char* open;
  const char* keep;
  std::vector<const char*> undo;
};

// Runs `fn` inside `unit`, each of its statements run by `exec`. When `fn` throws, the unit is undone
// (a failure to undo it is dropped) and the first error goes on.
template <typename Exec, typename Fn>
auto run_atomically(const AtomicUnit& unit, Exec&& exec, Fn&& fn) {
  exec(unit.open);
  try {
    auto result = fn();
    exec(unit.keep);
    return result;
  } catch (...) {
    try {
      for (const char* text : unit.undo) exec(text);
    } catch (...) {
    }
    throw;
  }
}

// A native plan's statements run in order by `run` as one result: the last statement's, with the rows
// that all of them affected.
template <typename Run>
auto run_in_order(const std::vector<std::string>& statements, Run&& run) {
  decltype(run(statements.front())) last{};
  std::int64_t affected = 0;
  for (const auto& statement : statements) {
    last = run(statement);
    affected += last.affected_rows;
  }
  last.affected_rows = affected;
  return last;
}

// The plan kinds every session answers alike: a refusal (thrown as QueryFailed), nothing to do, and
// native statements, one run by `run` and several run in order inside `atomically`. nullopt for the
// other kinds, which the session answers itself.
template <typename Run, typename Atomically>
auto answer_common_plan(const MysqlFormPlan& plan, Run&& run, Atomically&& atomically)
    -> std::optional<decltype(run(plan.statements.front()))> {
  using Result = decltype(run(plan.statements.front()));
  switch (plan.kind) {
    case MysqlFormPlan::Kind::Error:
      throw QueryFailed(plan.message);
    case MysqlFormPlan::Kind::ClientCommand:
      throw ClientCommandRefused(plan.message);
    case MysqlFormPlan::Kind::NoOp:
      return Result{};
    case MysqlFormPlan::Kind::Native:
      if (plan.statements.empty()) return Result{};
      if (plan.statements.size() == 1) return run(plan.statements.front());
      return atomically([&] { return run_in_order(plan.statements, run); });
    case MysqlFormPlan::Kind::LimitedWrite:
      return atomically([&] {
        Result result = run(plan.statements.front());
        if (result.affected_rows > plan.limit)
          throw QueryFailed(plan.message + ": its WHERE clause matches " + std::to_string(result.affected_rows) +
                            " rows, more than its LIMIT " + std::to_string(plan.limit) +
                            ", so nothing was changed. Narrow the WHERE clause to the rows meant.");
        return result;
      });
    default:
      return std::nullopt;
  }
}

}  // namespace zorva
