// Running statements on SQLite and reading their rows: values by storage class, declared or stored
// column types, rows as text under the row limit, and tables streamed step by step.
#include "db/sqlite/sqlite_session.h"

#include "db/dialect.h"
#include "db/value.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace zorva::sqlite {
namespace {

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

}  // namespace

StatementResult SqliteSession::execute(const std::string& statement, bool rows_as_text) {
  rows_as_text_ = rows_as_text;
  return run_plan(read_mysql_form(statement, sqlite_dialect(), sql_source));
}

void SqliteSession::stream_table(const std::string&, const std::string& table, RowSink& sink,
                                 const std::vector<std::string>& columns) {
  // A double-quoted name that is no column would be read as a text literal here, so each is checked.
  if (!columns.empty()) {
    Statement known(db_, "SELECT 1 FROM pragma_table_xinfo(?1) WHERE name = ?2 COLLATE NOCASE");
    known.bind(1, table);
    for (const auto& c : columns) {
      sqlite3_reset(known.get());
      known.bind(2, c);
      if (sqlite3_step(known.get()) != SQLITE_ROW) throw QueryFailed("no such column: " + c);
    }
  }
  Statement q(db_, "SELECT " + sqlite_dialect().select_list(columns) + " FROM " + sqlite_dialect().quote_name(table));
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

StatementResult SqliteSession::run_native(const std::string& text) {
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
    const int changes_before = sqlite3_total_changes(db_);
    // The first step compiles the statement again when another program changed the schema since this
    // connection last read it; the columns are read after it, or a column added meanwhile is left out.
    int rc = sqlite3_step(raw);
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
    std::optional<json_text::RowsWriter> writer;
    if (rows_as_text_ && columns > 0) writer.emplace(keys, text_limit);
    for (;; rc = sqlite3_step(raw)) {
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

}  // namespace zorva::sqlite
