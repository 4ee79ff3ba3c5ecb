// SQLite sessions: the front end's MySQL-form SQL goes through the reader of MySQL-form statements first.
#include "db/columns.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "db/mysql_form.h"
#include "db/value.h"
#include "sql/lexer.h"
#include "sql/statement_cursor.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>

namespace zorva {
namespace {

using sql::QualifiedName;
using sql::Token;

std::string sqlite_qualified(const QualifiedName& name) { return sqlite_dialect().qualified(name.schema, name.name); }

using sql::quote_backtick;

class Statement {
 public:
  Statement(sqlite3* db, const std::string& text) {
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt_, &tail_) != SQLITE_OK)
      throw QueryFailed(sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  const char* tail() const { return tail_; }
  void bind(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  const char* tail_ = nullptr;
};

std::string column_text(sqlite3_stmt* stmt, int i) {
  const unsigned char* text = sqlite3_column_text(stmt, i);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i)) : std::string();
}

Json column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_INTEGER:
      return encode_integer(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
      return encode_double(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt, i);
      return encode_binary(std::string_view(static_cast<const char*>(data), sqlite3_column_bytes(stmt, i)));
    }
    default:
      return column_text(stmt, i);
  }
}

void append_column(json_text::TextOut& out, sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
      out += "null";
      return;
    case SQLITE_INTEGER:
      json_text::append_integer(out, sqlite3_column_int64(stmt, i));
      return;
    case SQLITE_FLOAT:
      json_text::append_double(out, sqlite3_column_double(stmt, i));
      return;
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt, i);
      json_text::append_binary(out, std::string_view(static_cast<const char*>(data), sqlite3_column_bytes(stmt, i)));
      return;
    }
    default: {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      json_text::append_string(out,
                               std::string_view(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i)));
    }
  }
}

const char* storage_type(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_BLOB:
      return "BLOB";
    case SQLITE_TEXT:
      return "TEXT";
    default:
      return "";
  }
}

class SqliteSession : public Session {
 public:
  explicit SqliteSession(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw NotFound("SQLite file not found: " + path);
    path_ = path;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    // Never SQLITE_OPEN_CREATE: a mistyped path must not leave an empty database behind.
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw ConnectFailed("Cannot open SQLite file " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    try {
      // The file must really be a database: a text file opens fine and fails only here.
      exec("SELECT count(*) FROM sqlite_master");
      exec("PRAGMA foreign_keys = ON");
    } catch (const std::exception& error) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw ConnectFailed("Cannot open SQLite file " + path + ": " + error.what());
    }
  }
  ~SqliteSession() override { sqlite3_close_v2(db_); }

  std::string engine() const override { return "sqlite"; }
  bool usable() const override {
    struct stat info {};
    return ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
  }
  std::string version() override { return sqlite3_libversion(); }
  Json databases() override { return Json::array({"main"}); }

  std::vector<std::string> split(const std::string& script) const override {
    return sql::split_statements(script, sql::Dialect::SQLite);
  }

  void reset() override {
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    // Foreign keys back on, read and set on the handle itself: a request that left them alone costs no
    // statement here.
    int on = 0;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &on);
    if (!on) sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &on);
    if (!on) throw QueryFailed("foreign key checks could not be switched back on");
  }

  StatementResult execute(const std::string& statement, bool rows_as_text = false) override {
    rows_as_text_ = rows_as_text;
    return run_plan(read_mysql_form(statement, sqlite_dialect()));
  }

  Json schema_objects(const std::string&) override;
  TableShape read_table(const std::string&, const std::string& table) override;
  std::string view_ddl(const std::string&, const std::string& view) override;
  std::string routine_ddl(const std::string&, const std::string&, const std::string&) override {
    throw BadRequest("SQLite has no stored routines");
  }
  SchemaShape read_schema(const std::string&) override;
  Json explain(const std::string&, const std::string& statement) override;

  void stream_table(const std::string&, const std::string& table, RowSink& sink) override {
    Statement q(db_, "SELECT * FROM " + sqlite_dialect().quote_name(table));
    sqlite3_stmt* raw = q.get();
    const int count = sqlite3_column_count(raw);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.emplace_back(sqlite3_column_name(raw, i));
    sink.columns(names);
    std::vector<RawValue> values(static_cast<size_t>(count));
    std::vector<std::string> numbers(static_cast<size_t>(count));
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw QueryFailed(sqlite3_errmsg(db_));
      for (int i = 0; i < count; ++i) {
        RawValue& v = values[static_cast<size_t>(i)];
        std::string& number = numbers[static_cast<size_t>(i)];
        switch (sqlite3_column_type(raw, i)) {
          case SQLITE_NULL:
            v = {RawValue::Kind::Null, {}};
            break;
          case SQLITE_INTEGER:
            number = std::to_string(sqlite3_column_int64(raw, i));
            v = {RawValue::Kind::Number, number};
            break;
          case SQLITE_FLOAT: {
            // Enough digits to read back the same double, and always written as a real.
            const double d = sqlite3_column_double(raw, i);
            if (std::isinf(d)) {
              number = d > 0 ? "1e999" : "-1e999";
            } else {
              char buf[40];
              std::snprintf(buf, sizeof buf, "%.17g", d);
              number = buf;
              if (number.find_first_of(".eEn") == std::string::npos) number += ".0";
            }
            v = {RawValue::Kind::Number, number};
            break;
          }
          case SQLITE_BLOB:
            v = {RawValue::Kind::Binary, std::string_view(static_cast<const char*>(sqlite3_column_blob(raw, i)),
                                                          static_cast<size_t>(sqlite3_column_bytes(raw, i)))};
            break;
          default:
            v = {RawValue::Kind::Text, std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                                                        static_cast<size_t>(sqlite3_column_bytes(raw, i)))};
        }
      }
      sink.row(values);
    }
  }

 private:
  // The collations the table's columns compare text with, in column order without repeats: SQLite
  // compares as BINARY unless a column declares another (NOCASE, RTRIM, …).
  std::string table_collation(const std::string& table) {
    std::vector<std::string> names;
    Statement q(db_, "SELECT name FROM pragma_table_info(?1)");
    q.bind(1, table);
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
      const std::string column = column_text(q.get(), 0);
      const char* collation = nullptr;
      if (sqlite3_table_column_metadata(db_, "main", table.c_str(), column.c_str(), nullptr, &collation, nullptr,
                                        nullptr, nullptr) != SQLITE_OK ||
          !collation)
        continue;
      if (std::find(names.begin(), names.end(), collation) == names.end()) names.emplace_back(collation);
    }
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out.empty() ? "BINARY" : out;
  }

  void exec(const std::string& text) {
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string error = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw QueryFailed(error);
    }
  }

  // Runs native SQLite text (one statement, or several through the prepare tail).
  StatementResult run_native(const std::string& text) {
    StatementResult result;
    const char* start = text.c_str();
    const char* end = start + text.size();
    while (start < end) {
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db_, start, static_cast<int>(end - start), &raw, &tail) != SQLITE_OK)
        throw QueryFailed(sqlite3_errmsg(db_));
      start = tail;
      if (!raw) continue;  // only blanks or comments
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
      const int columns = sqlite3_column_count(raw);
      StatementResult one;
      std::vector<std::string> keys;
      if (columns > 0) {
        one.has_rows = true;
        std::vector<std::string> names;
        for (int i = 0; i < columns; ++i) {
          const char* decl = sqlite3_column_decltype(raw, i);
          one.fields.push_back(Field{sqlite3_column_name(raw, i), decl ? base_type(decl) : "", decl ? decl : ""});
          names.push_back(one.fields.back().name);
        }
        keys = unique_names(names);
        for (int i = 0; i < columns; ++i) one.fields[i].name = keys[i];
      }
      const int changes_before = sqlite3_total_changes(db_);
      std::optional<json_text::RowsWriter> writer;
      if (rows_as_text_ && columns > 0) writer.emplace(keys, text_limit);
      for (;;) {
        int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw QueryFailed(sqlite3_errmsg(db_));
        if (writer && !writer->accepts_row()) {
          if (sqlite3_stmt_readonly(raw)) break;  // the rest is never read
          continue;                               // a writing statement still runs to its end
        }
        for (int i = 0; i < columns; ++i) {
          if (one.fields[i].column_type.empty()) {
            const int type = sqlite3_column_type(raw, i);
            if (type != SQLITE_NULL) one.fields[i].column_type = storage_type(type);
          }
        }
        if (writer) {
          writer->begin_row();
          for (int i = 0; i < columns; ++i) append_column(writer->value(i), raw, i);
          writer->end_row();
          continue;
        }
        Json row = Json::object();
        for (int i = 0; i < columns; ++i) row[keys[i]] = column_value(raw, i);
        one.rows.push_back(std::move(row));
      }
      if (writer) {
        one.rows_are_text = true;
        one.row_count = writer->count();
        one.truncated = writer->truncated();
        one.rows_text = writer->finish_pieces();
      } else {
        one.row_count = static_cast<std::int64_t>(one.rows.size());
      }
      if (!one.has_rows || sqlite3_stmt_readonly(raw) == 0)
        one.affected_rows = sqlite3_total_changes(db_) - changes_before;
      if (one.has_rows || !result.has_rows) {
        const std::int64_t affected = result.affected_rows + one.affected_rows;
        result = std::move(one);
        result.affected_rows = affected;
      } else {
        result.affected_rows += one.affected_rows;
      }
    }
    return result;
  }

  template <typename Fn>
  StatementResult atomically(Fn&& fn) {
    exec("SAVEPOINT zorva_statement");
    try {
      StatementResult result = fn();
      exec("RELEASE zorva_statement");
      return result;
    } catch (...) {
      try {
        exec("ROLLBACK TO zorva_statement");
        exec("RELEASE zorva_statement");
      } catch (...) {
      }
      throw;
    }
  }

  bool object_exists(const std::string& schema, const std::string& type, const std::string& name) {
    Statement q(db_, "SELECT 1 FROM " + sqlite_dialect().quote_name(schema.empty() ? "main" : schema) +
                         ".sqlite_master WHERE type = ?1 AND name = ?2");
    q.bind(1, type);
    q.bind(2, name);
    return sqlite3_step(q.get()) == SQLITE_ROW;
  }

  StatementResult run_plan(const MysqlFormPlan& plan);
  StatementResult create_like(const MysqlFormPlan& plan);
  StatementResult maintenance(const MysqlFormPlan& plan);

  sqlite3* db_ = nullptr;
  bool rows_as_text_ = false;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

StatementResult SqliteSession::run_plan(const MysqlFormPlan& plan) {
  using Kind = MysqlFormPlan::Kind;
  switch (plan.kind) {
    case Kind::Error:
      throw QueryFailed(plan.message);
    case Kind::NoOp:
      return StatementResult{};
    case Kind::Native:
      if (plan.statements.size() == 1) return run_native(plan.statements.front());
      return atomically([&] {
        StatementResult last;
        std::int64_t affected = 0;
        for (const auto& s : plan.statements) {
          last = run_native(s);
          affected += last.affected_rows;
        }
        last.affected_rows = affected;
        return last;
      });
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
      const std::string schema = plan.target.schema.empty() ? "main" : plan.target.schema;
      Statement q(db_, "SELECT type, sql FROM " + sqlite_dialect().quote_name(schema) +
                           ".sqlite_master WHERE name = ?1 AND type IN ('table', 'view')");
      q.bind(1, plan.target.name);
      if (sqlite3_step(q.get()) != SQLITE_ROW)
        throw QueryFailed("Table '" + schema + "." + plan.target.name + "' doesn't exist");
      const std::string type = column_text(q.get(), 0);
      const std::string ddl = column_text(q.get(), 1);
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

StatementResult SqliteSession::create_like(const MysqlFormPlan& plan) {
  const std::string source_schema = plan.source.schema.empty() ? "main" : plan.source.schema;
  const std::string target_schema = plan.target.schema.empty() ? "main" : plan.target.schema;
  Statement table(db_, "SELECT sql FROM " + sqlite_dialect().quote_name(source_schema) +
                           ".sqlite_master WHERE type = 'table' AND name = ?1");
  table.bind(1, plan.source.name);
  if (sqlite3_step(table.get()) != SQLITE_ROW)
    throw QueryFailed("Table '" + source_schema + "." + plan.source.name + "' doesn't exist");
  const std::string create = column_text(table.get(), 0);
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

Json SqliteSession::schema_objects(const std::string&) {
  std::map<std::string, std::int64_t> sizes;
  try {
    Statement q(db_, "SELECT name, SUM(pgsize) FROM dbstat WHERE schema = 'main' GROUP BY name");
    while (sqlite3_step(q.get()) == SQLITE_ROW) sizes[column_text(q.get(), 0)] = sqlite3_column_int64(q.get(), 1);
  } catch (const std::exception&) {
    // dbstat is optional in SQLite builds; sizes stay 0.
  }
  Json tables = Json::array(), views = Json::array();
  Statement q(db_,
              "SELECT type, name FROM main.sqlite_master WHERE type IN ('table', 'view') "
              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  std::vector<std::string> table_names;
  while (sqlite3_step(q.get()) == SQLITE_ROW) {
    const std::string type = column_text(q.get(), 0), name = column_text(q.get(), 1);
    if (type == "view")
      views.push_back(Json{{"name", name}});
    else
      table_names.push_back(name);
  }
  for (const auto& name : table_names) {
    std::int64_t rows = 0;
    try {
      Statement count(db_, "SELECT COUNT(*) FROM main." + sqlite_dialect().quote_name(name));
      if (sqlite3_step(count.get()) == SQLITE_ROW) rows = sqlite3_column_int64(count.get(), 0);
    } catch (const std::exception&) {
    }
    tables.push_back(Json{{"name", name},
                          {"rows", rows},
                          {"dataLength", sizes[name]},
                          {"engine", "SQLite"},
                          {"collation", table_collation(name)},
                          {"comment", ""}});
  }
  return Json{{"success", true},
              {"tables", tables},
              {"views", views},
              {"functions", Json::array()},
              {"procedures", Json::array()}};
}

TableShape SqliteSession::read_table(const std::string&, const std::string& table) {
  if (!object_exists("main", "table", table) && !object_exists("main", "view", table))
    throw NotFound("Table 'main." + table + "' doesn't exist");
  struct Column {
    std::string name, type;
    bool not_null;
    Json default_value;
    int pk;
  };
  std::vector<Column> columns;
  {
    Statement q(db_,
                "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?1) WHERE hidden IN (0, 2, 3)");
    q.bind(1, table);
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
      Json def = sqlite3_column_type(q.get(), 3) == SQLITE_NULL ? Json(nullptr)
                                                                : default_from_catalogue(column_text(q.get(), 3));
      columns.push_back(Column{column_text(q.get(), 0), column_text(q.get(), 1), sqlite3_column_int(q.get(), 2) != 0,
                               def, sqlite3_column_int(q.get(), 4)});
    }
  }
  int pk_count = 0;
  for (const auto& c : columns) pk_count += c.pk > 0;
  // Index rows in SHOW INDEX form.
  Json indexes = Json::array();
  std::map<std::string, std::string> keys;  // column → PRI/UNI/MUL
  bool has_pk_index = false;
  {
    Statement list(db_, "SELECT name, \"unique\", origin FROM pragma_index_list(?1) ORDER BY seq DESC");
    list.bind(1, table);
    std::vector<std::tuple<std::string, bool, std::string>> found;
    while (sqlite3_step(list.get()) == SQLITE_ROW)
      found.emplace_back(column_text(list.get(), 0), sqlite3_column_int(list.get(), 1) != 0,
                         column_text(list.get(), 2));
    // The primary key first, as MySQL lists it.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return (std::get<2>(a) == "pk") > (std::get<2>(b) == "pk"); });
    for (const auto& [name, unique, origin] : found) {
      Statement info(db_, "SELECT seqno, name FROM pragma_index_info(?1) ORDER BY seqno");
      info.bind(1, name);
      const std::string key_name = origin == "pk" ? "PRIMARY" : name;
      has_pk_index = has_pk_index || origin == "pk";
      bool first = true;
      while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const std::string column = column_text(info.get(), 1);
        indexes.push_back(Json{{"Table", table},
                               {"Non_unique", unique ? 0 : 1},
                               {"Key_name", key_name},
                               {"Seq_in_index", sqlite3_column_int(info.get(), 0) + 1},
                               {"Column_name", column},
                               {"Index_type", "BTREE"},
                               {"Comment", ""},
                               {"Index_comment", ""}});
        if (first && !keys.count(column)) keys[column] = origin == "pk" ? "PRI" : unique ? "UNI" : "MUL";
        first = false;
      }
    }
  }
  if (!has_pk_index && pk_count > 0) {
    // A rowid primary key has no index of its own: list it as MySQL would.
    Json pk_rows = Json::array();
    for (const auto& c : columns)
      if (c.pk > 0)
        pk_rows.push_back(Json{{"Table", table},
                               {"Non_unique", 0},
                               {"Key_name", "PRIMARY"},
                               {"Seq_in_index", c.pk},
                               {"Column_name", c.name},
                               {"Index_type", "BTREE"},
                               {"Comment", ""},
                               {"Index_comment", ""}});
    for (auto& row : indexes) pk_rows.push_back(row);
    indexes = pk_rows;
  }
  TableShape out;
  out.indexes = std::move(indexes);
  for (const auto& c : columns) {
    const bool primary = c.pk > 0;
    const bool auto_increment = primary && pk_count == 1 && base_type(c.type) == "INTEGER";
    auto [length, scale] = type_size(c.type);
    ColumnShape shape;
    shape.name = c.name;
    shape.type = lower_text(c.type);
    shape.data_type = lower_text(base_type(c.type));
    shape.length = length;
    shape.scale = scale;
    shape.nullable = !c.not_null;
    shape.default_value = c.default_value;
    shape.primary_key = primary;
    shape.auto_increment = auto_increment;
    shape.key = primary ? "PRI" : (keys.count(c.name) ? keys[c.name] : "");
    out.columns.push_back(std::move(shape));
  }
  {
    Statement q(db_,
                "SELECT sql FROM main.sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL "
                "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'view' THEN 0 ELSE 1 END, name");
    q.bind(1, table);
    while (sqlite3_step(q.get()) == SQLITE_ROW) out.ddl += column_text(q.get(), 0) + ";\n";
  }
  return out;
}

std::string SqliteSession::view_ddl(const std::string&, const std::string& view) {
  Statement q(db_, "SELECT sql FROM main.sqlite_master WHERE type = 'view' AND name = ?1");
  q.bind(1, view);
  if (sqlite3_step(q.get()) != SQLITE_ROW) throw NotFound("View 'main." + view + "' doesn't exist");
  const std::string text = column_text(q.get(), 0);
  // The select after the first top-level AS that follows VIEW name [(columns)].
  auto tokens = sql::tokenize(text, sql::Dialect::SQLite);
  int depth = 0;
  bool seen_view = false;
  std::string columns;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const auto& t = tokens[k];
    if (!sql::is_significant(t)) continue;
    if (t.text == "(") {
      if (depth == 0 && seen_view) {
        size_t close = k;
        int d = 0;
        for (; close < tokens.size(); ++close) {
          if (tokens[close].text == "(") ++d;
          if (tokens[close].text == ")" && --d == 0) break;
        }
        if (close < tokens.size()) columns = " " + text.substr(t.offset, tokens[close].offset + 1 - t.offset);
      }
      ++depth;
    }
    if (t.text == ")") --depth;
    if (t.kind == sql::TokenKind::Word && sql::upper(t.text) == "VIEW") seen_view = true;
    if (seen_view && depth == 0 && t.kind == sql::TokenKind::Word && sql::upper(t.text) == "AS") {
      std::string select = text.substr(t.offset + t.text.size());
      select.erase(0, select.find_first_not_of(" \t\r\n"));
      return "CREATE OR REPLACE VIEW " + quote_backtick("main") + "." + quote_backtick(view) + columns + " AS " +
             select;
    }
  }
  return text;
}

SchemaShape SqliteSession::read_schema(const std::string&) {
  SchemaShape schema;
  std::vector<std::string> names;
  {
    Statement q(db_,
                "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                "ORDER BY name");
    while (sqlite3_step(q.get()) == SQLITE_ROW) names.push_back(column_text(q.get(), 0));
  }
  for (const auto& name : names) {
    schema.table(name) = read_table("main", name).columns;
    Statement fk(db_, "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1) ORDER BY id, seq");
    fk.bind(1, name);
    while (sqlite3_step(fk.get()) == SQLITE_ROW) {
      Json to_column = sqlite3_column_type(fk.get(), 3) == SQLITE_NULL ? Json(nullptr) : Json(column_text(fk.get(), 3));
      schema.relationships.push_back(
          RelationShape{name, column_text(fk.get(), 2), column_text(fk.get(), 1), to_column,
                        "fk_" + name + "_" + std::to_string(sqlite3_column_int(fk.get(), 0))});
    }
  }
  return schema;
}

Json SqliteSession::explain(const std::string&, const std::string& statement) {
  const MysqlFormPlan plan = read_mysql_form(statement, sqlite_dialect());
  if (plan.kind == MysqlFormPlan::Kind::Error) throw QueryFailed(plan.message);
  if (plan.kind != MysqlFormPlan::Kind::Native || plan.statements.size() != 1)
    throw QueryFailed("SQLite can only explain a single SELECT, INSERT, UPDATE or DELETE statement");
  // Aliases of the FROM and JOIN items, so that row estimates count the real table.
  std::map<std::string, std::string> aliases;
  {
    std::vector<Token> sig;
    for (const auto& t : sql::tokenize(plan.statements.front(), sql::Dialect::SQLite))
      if (sql::is_significant(t)) sig.push_back(t);
    auto is_name = [](const Token& t) {
      return t.kind == sql::TokenKind::Word || t.kind == sql::TokenKind::QuotedIdent;
    };
    static const std::set<std::string> clause = {"WHERE", "ORDER", "GROUP",  "LIMIT", "JOIN",  "ON",
                                                 "LEFT",  "RIGHT", "INNER",  "OUTER", "CROSS", "NATURAL",
                                                 "FULL",  "UNION", "HAVING", "USING", "WINDOW"};
    for (size_t k = 0; k + 1 < sig.size(); ++k) {
      const std::string word = sql::upper(sig[k].text);
      if ((word != "FROM" && word != "JOIN") || !is_name(sig[k + 1])) continue;
      size_t at = k + 1;
      std::string table = sql::identifier_value(sig[at]);
      if (at + 2 < sig.size() && sig[at + 1].text == "." && is_name(sig[at + 2])) {
        at += 2;
        table = sql::identifier_value(sig[at]);
      }
      size_t alias_at = at + 1;
      if (alias_at < sig.size() && sql::upper(sig[alias_at].text) == "AS") ++alias_at;
      if (alias_at < sig.size() && is_name(sig[alias_at]) &&
          (sig[alias_at].kind == sql::TokenKind::QuotedIdent || !clause.count(sql::upper(sig[alias_at].text))))
        aliases[sql::identifier_value(sig[alias_at])] = table;
    }
  }
  Statement q(db_, "EXPLAIN QUERY PLAN " + plan.statements.front());
  Json nested = Json::array();
  for (int rc; (rc = sqlite3_step(q.get())) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) throw QueryFailed(sqlite3_errmsg(db_));
    const std::string detail = column_text(q.get(), 3);
    // "SCAN t", "SCAN t USING COVERING INDEX i", "SEARCH t USING INDEX i (a=?)",
    // "SEARCH t USING INTEGER PRIMARY KEY (rowid=?)"
    const bool scan = detail.rfind("SCAN ", 0) == 0;
    const bool search = detail.rfind("SEARCH ", 0) == 0;
    if (!scan && !search) continue;
    std::string rest = detail.substr(scan ? 5 : 7);
    std::string table = rest.substr(0, rest.find(' '));
    if (table == "TABLE") {  // older form "SCAN TABLE t"
      rest = rest.substr(6);
      table = rest.substr(0, rest.find(' '));
    }
    std::string key;
    std::string access = scan ? "ALL" : "ref";
    auto using_index = rest.find("INDEX ");
    if (rest.find("INTEGER PRIMARY KEY") != std::string::npos) {
      key = "PRIMARY";
      access = scan ? "ALL" : "eq_ref";
    } else if (using_index != std::string::npos) {
      key = rest.substr(using_index + 6);
      key = key.substr(0, key.find(' '));
      if (scan) access = "index";
    }
    std::int64_t rows = 0;
    if (scan) {
      try {
        const std::string real = aliases.count(table) ? aliases[table] : table;
        Statement count(db_, "SELECT COUNT(*) FROM main." + sqlite_dialect().quote_name(real));
        if (sqlite3_step(count.get()) == SQLITE_ROW) rows = sqlite3_column_int64(count.get(), 0);
      } catch (const std::exception&) {
      }
    } else {
      rows = 1;
    }
    Json entry = Json{{"table_name", table}, {"access_type", access}, {"rows_examined_per_scan", rows},
                      {"rows", rows},        {"filtered", "100.00"},  {"detail", detail}};
    if (!key.empty()) {
      entry["key"] = key;
      entry["possible_keys"] = Json::array({key});
    }
    nested.push_back(Json{{"table", entry}});
  }
  // SQLite's planner reports no cost, so the plan carries none.
  return Json{{"query_block", {{"select_id", 1}, {"nested_loop", nested}}}};
}

}  // namespace

std::unique_ptr<Session> open_sqlite_session(const std::string& path) { return std::make_unique<SqliteSession>(path); }

}  // namespace zorva
