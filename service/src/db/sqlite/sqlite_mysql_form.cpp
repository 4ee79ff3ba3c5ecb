// SQLite's answers to the plans of the reader of MySQL-form statements: native statements (several as
// one), the foreign-key switch, SHOW …, TRUNCATE, CREATE TABLE … LIKE and table maintenance.
#include "db/sqlite/sqlite_session.h"

#include "db/dialect.h"

#include <cctype>
#include <utility>

namespace zorva::sqlite {

using sql::QualifiedName;
using sql::Token;

namespace {

// The type and CREATE text of `name` among the schema objects of the given types (an SQL list of
// quoted type names); throws "doesn't exist" when there is none.
std::pair<std::string, std::string> master_entry(sqlite3* db, const QualifiedName& name, const char* types) {
  const std::string schema = name.schema.empty() ? "main" : name.schema;
  Statement q(db, "SELECT type, sql FROM " + sqlite_dialect().quote_name(schema) +
                      ".sqlite_master WHERE name = ?1 AND type IN (" + types + ")");
  q.bind(1, name.name);
  if (sqlite3_step(q.get()) != SQLITE_ROW) throw QueryFailed("Table '" + schema + "." + name.name + "' doesn't exist");
  return {column_text(q.get(), 0), column_text(q.get(), 1)};
}

}  // namespace

template <typename Fn>
StatementResult SqliteSession::atomically(Fn&& fn) {
  static const AtomicUnit unit{"SAVEPOINT zorva_statement",
                               "RELEASE zorva_statement",
                               {"ROLLBACK TO zorva_statement", "RELEASE zorva_statement"}};
  return run_atomically(
      unit, [this](const std::string& text) { exec(text); }, fn);
}

StatementResult SqliteSession::execute_checked(const std::string& statement, bool rows_as_text,
                                               const ResultCheck& check) {
  return atomically([&] {
    StatementResult result = execute(statement, rows_as_text);
    check(result);
    return result;
  });
}

StatementResult SqliteSession::run_plan(const MysqlFormPlan& plan) {
  auto one = [&](const std::string& text) { return run_native(text); };
  if (auto answer = answer_common_plan(plan, one, [&](auto&& fn) { return atomically(fn); })) return std::move(*answer);
  using Kind = MysqlFormPlan::Kind;
  switch (plan.kind) {
    case Kind::Error:  // answered above
    case Kind::ClientCommand:
    case Kind::NoOp:
    case Kind::Native:
    case Kind::LimitedWrite:
      break;
    case Kind::ForeignKeys:
      exec(sqlite_dialect().foreign_key_checks(plan.enable));
      return StatementResult{};
    case Kind::ShowDatabases:
      return made_up_rows({"Database"}, {{Json("main")}});
    case Kind::ShowTables: {
      // As on MySQL: tables and views by name.
      const std::string schema = plan.target.schema.empty() ? "main" : plan.target.schema;
      std::string text = "SELECT name, type FROM " + sqlite_dialect().quote_name(schema) +
                         ".sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
      if (!plan.pattern.empty()) text += " AND name LIKE ?1";
      Statement q(db_, text + " ORDER BY name");
      if (!plan.pattern.empty()) q.bind(1, plan.pattern);
      std::vector<ListedTable> tables;
      while (sqlite3_step(q.get()) == SQLITE_ROW)
        tables.push_back({column_text(q.get(), 0), column_text(q.get(), 1) == "view"});
      return table_list_rows(schema, plan.pattern, plan.full, tables);
    }
    case Kind::ShowCreate: {
      const auto [type, ddl] = master_entry(db_, plan.target, "'table', 'view'");
      if (type == "view") return made_up_rows({"View", "Create View"}, {{Json(plan.target.name), Json(ddl)}});
      return made_up_rows({"Table", "Create Table"}, {{Json(plan.target.name), Json(ddl)}});
    }
    case Kind::Truncate:
      return atomically([&] {
        StatementResult result = run_native("DELETE FROM " + sqlite_qualified(plan.target));
        const std::string schema = plan.target.schema.empty() ? "main" : plan.target.schema;
        if (object_exists(schema, "table", "sqlite_sequence")) {
          Statement q(db_, "DELETE FROM " + sqlite_dialect().quote_name(schema) + ".sqlite_sequence WHERE name = ?1");
          q.bind(1, plan.target.name);
          sqlite3_step(q.get());
        }
        return result;
      });
    case Kind::CreateLike:
      return atomically([&] { return create_like(plan); });
    case Kind::Maintenance:
      return maintenance(plan);
    case Kind::ShowProcesslist:  // the SQLite dialect refuses these itself
    case Kind::Use:
      throw QueryFailed("Not supported on SQLite");
  }
  return StatementResult{};
}

namespace {

// Replaces the object name that follows `keyword` (TABLE or INDEX) in a CREATE text, and for an
// index also the table after ON.
std::string rename_in_create(const std::string& text, const std::string& keyword, const std::string& new_name,
                             const std::string& new_table) {
  auto tokens = sql::tokenize(text, sql::Dialect::SQLite);
  std::vector<size_t> sig;
  for (size_t k = 0; k < tokens.size(); ++k)
    if (sql::is_significant(tokens[k])) sig.push_back(k);
  std::string out;
  size_t copied = 0;
  auto replace_name_at = [&](size_t s, const std::string& with) {
    // s points at a name; a qualified name spans three tokens.
    size_t last = s;
    if (s + 2 < sig.size() && tokens[sig[s + 1]].text == ".") last = s + 2;
    const Token& first = tokens[sig[s]];
    const Token& end = tokens[sig[last]];
    out += text.substr(copied, first.offset - copied);
    out += with;
    copied = end.offset + end.text.size();
    return last;
  };
  bool name_done = false;
  for (size_t s = 0; s < sig.size(); ++s) {
    const std::string word = sql::upper(tokens[sig[s]].text);
    if (!name_done && word == keyword) {
      size_t n = s + 1;
      if (n + 2 < sig.size() && sql::upper(tokens[sig[n]].text) == "IF") n += 3;  // IF NOT EXISTS
      s = replace_name_at(n, new_name);
      name_done = true;
      if (keyword == "TABLE") break;
      continue;
    }
    if (name_done && word == "ON") {
      replace_name_at(s + 1, new_table);
      break;
    }
  }
  out += text.substr(copied);
  return out;
}

}  // namespace

StatementResult SqliteSession::create_like(const MysqlFormPlan& plan) {
  const std::string source_schema = plan.source.schema.empty() ? "main" : plan.source.schema;
  const std::string target_schema = plan.target.schema.empty() ? "main" : plan.target.schema;
  const std::string create = master_entry(db_, plan.source, "'table'").second;
  QualifiedName target{target_schema, plan.target.name};
  run_native(rename_in_create(create, "TABLE", sqlite_qualified(target), ""));
  Statement indexes(db_, "SELECT name, sql FROM " + sqlite_dialect().quote_name(source_schema) +
                             ".sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL");
  indexes.bind(1, plan.source.name);
  std::vector<std::pair<std::string, std::string>> found;
  while (sqlite3_step(indexes.get()) == SQLITE_ROW)
    found.emplace_back(column_text(indexes.get(), 0), column_text(indexes.get(), 1));
  for (const auto& [name, text] : found) {
    const QualifiedName index{target_schema, plan.target.name + "_" + name};
    run_native(rename_in_create(text, "INDEX", sqlite_qualified(index), sqlite_dialect().quote_name(plan.target.name)));
  }
  return StatementResult{};
}

StatementResult SqliteSession::maintenance(const MysqlFormPlan& plan) {
  std::vector<std::vector<Json>> rows;
  std::string op = plan.operation;
  for (auto& c : op) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool vacuumed = false;
  for (const auto& table : plan.tables) {
    const std::string schema = table.schema.empty() ? "main" : table.schema;
    const std::string label = schema + "." + table.name;
    if (!object_exists(schema, "table", table.name)) {
      rows.push_back({Json(label), Json(op), Json("Error"), Json("Table '" + label + "' doesn't exist")});
      continue;
    }
    if (plan.operation == "ANALYZE") {
      exec("ANALYZE " + sqlite_qualified(QualifiedName{schema, table.name}));
      rows.push_back({Json(label), Json(op), Json("status"), Json("OK")});
    } else if (plan.operation == "CHECK") {
      Statement q(db_, "PRAGMA " + sqlite_dialect().quote_name(schema) + ".integrity_check(" +
                           sqlite_dialect().quote_name(table.name) + ")");
      std::vector<std::string> messages;
      while (sqlite3_step(q.get()) == SQLITE_ROW) messages.push_back(column_text(q.get(), 0));
      if (messages.size() == 1 && messages[0] == "ok") {
        rows.push_back({Json(label), Json(op), Json("status"), Json("OK")});
      } else {
        for (const auto& m : messages) rows.push_back({Json(label), Json(op), Json("error"), Json(m)});
      }
    } else if (plan.operation == "OPTIMIZE") {
      if (!vacuumed) exec("VACUUM " + sqlite_dialect().quote_name(schema));
      vacuumed = true;
      rows.push_back({Json(label), Json(op), Json("status"), Json("OK (SQLite rebuilds the whole file)")});
    } else {
      exec("REINDEX " + sqlite_qualified(QualifiedName{schema, table.name}));
      rows.push_back({Json(label), Json(op), Json("status"), Json("OK")});
    }
  }
  return made_up_rows({"Table", "Op", "Msg_type", "Msg_text"}, rows);
}

}  // namespace zorva::sqlite
