// Running statements on MariaDB/MySQL and reading their rows: field types, values by field, rows as
// text read as the server sends them, further result sets, and tables streamed unbuffered.
#include "db/mysql/mysql_session.h"

#include "db/dialect.h"
#include "db/mysql_form.h"
#include "db/value.h"
#include "sql/lexer.h"

#include <sys/socket.h>

#include <memory>

namespace zorva::mysql {
namespace {

const char* type_name(const MYSQL_FIELD& f) {
  const bool binary = f.charsetnr == 63;
  if (f.flags & ENUM_FLAG) return "ENUM";
  if (f.flags & SET_FLAG) return "SET";
  switch (f.type) {
    case MYSQL_TYPE_TINY:
      return "TINYINT";
    case MYSQL_TYPE_SHORT:
      return "SMALLINT";
    case MYSQL_TYPE_INT24:
      return "MEDIUMINT";
    case MYSQL_TYPE_LONG:
      return "INT";
    case MYSQL_TYPE_LONGLONG:
      return "BIGINT";
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return "DECIMAL";
    case MYSQL_TYPE_FLOAT:
      return "FLOAT";
    case MYSQL_TYPE_DOUBLE:
      return "DOUBLE";
    case MYSQL_TYPE_YEAR:
      return "YEAR";
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return "DATE";
    case MYSQL_TYPE_TIME:
      return "TIME";
    case MYSQL_TYPE_DATETIME:
      return "DATETIME";
    case MYSQL_TYPE_TIMESTAMP:
      return "TIMESTAMP";
    case MYSQL_TYPE_BIT:
      return "BIT";
    case MYSQL_TYPE_JSON:
      return "JSON";
    case MYSQL_TYPE_GEOMETRY:
      return "GEOMETRY";
    case MYSQL_TYPE_ENUM:
      return "ENUM";
    case MYSQL_TYPE_SET:
      return "SET";
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
      return binary ? "BLOB" : "TEXT";
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
      return binary ? "VARBINARY" : "VARCHAR";
    case MYSQL_TYPE_STRING:
      return binary ? "BINARY" : "CHAR";
    case MYSQL_TYPE_NULL:
      return "NULL";
    default:
      return "VARCHAR";
  }
}

// How a column's values travel in JSON; one reading shared by the value and the streaming writer.
ValueKind value_kind(const MYSQL_FIELD& f) {
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return ValueKind::Integer;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return ValueKind::ExactDecimal;  // its own text: the scale (1.500000, 0.00) is part of the value
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return ValueKind::Floating;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
      return ValueKind::Binary;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
      // Character set 63 is "binary"; ENUM and SET values report it too but are text.
      if (f.charsetnr == 63 && !(f.flags & (ENUM_FLAG | SET_FLAG))) return ValueKind::Binary;
      return ValueKind::Text;
    default:
      return ValueKind::Text;
  }
}

Json field_value(const MYSQL_FIELD& f, const char* data, unsigned long length) {
  if (!data) return nullptr;
  return encode_text_value(value_kind(f), std::string_view(data, length));
}

}  // namespace

StatementResult MysqlSession::execute(const std::string& statement, bool rows_as_text) {
  const std::string keyword = sql::first_keyword(statement, sql::Dialect::MySQL);
  // Plain reads leave no session state behind; anything else gets a reset afterwards.
  if (keyword != "SELECT" && keyword != "SHOW" && keyword != "DESCRIBE" && keyword != "DESC" && keyword != "EXPLAIN")
    dirty_ = true;
  if (keyword == "USE") changed_database_ = true;
  if (mysql_real_query(mysql_, statement.data(), statement.size()) != 0) throw QueryFailed(mysql_error(mysql_));
  StatementResult result = read_result(rows_as_text);
  // Further result sets (CALL) are read and dropped; the first one with rows is kept.
  for (;;) {
    int more = mysql_next_result(mysql_);
    if (more < 0) break;
    if (more > 0) throw QueryFailed(mysql_error(mysql_));
    StatementResult extra = read_result(rows_as_text);
    if (!result.has_rows && extra.has_rows) result = std::move(extra);
  }
  return result;
}

StatementResult MysqlSession::execute_checked(const std::string& statement, bool rows_as_text,
                                              const ResultCheck& check) {
  const AtomicUnit unit =
      (mysql_->server_status & SERVER_STATUS_IN_TRANS)
          ? AtomicUnit{"SAVEPOINT zorva_statement",
                       "RELEASE SAVEPOINT zorva_statement",
                       {"ROLLBACK TO SAVEPOINT zorva_statement", "RELEASE SAVEPOINT zorva_statement"}}
          : AtomicUnit{"START TRANSACTION", "COMMIT", {"ROLLBACK"}};
  return run_atomically(
      unit, [this](const char* text) { execute(text); },
      [&] {
        StatementResult result = execute(statement, rows_as_text);
        check(result);
        return result;
      });
}

void MysqlSession::stream_table(const std::string& database, const std::string& table, RowSink& sink,
                                const std::vector<std::string>& columns) {
  // A paused reader must not lose the stream: the server waits this long for the client to read.
  execute("SET SESSION net_write_timeout = 86400");
  const std::string source =
      (database.empty() ? "" : mysql_dialect().quote_name(database) + ".") + mysql_dialect().quote_name(table);
  const std::string text = "SELECT " + mysql_dialect().select_list(columns) + " FROM " + source;
  if (mysql_real_query(mysql_, text.data(), text.size()) != 0) throw QueryFailed(mysql_error(mysql_));
  MYSQL_RES* res = mysql_use_result(mysql_);
  if (!res) throw QueryFailed(mysql_error(mysql_));
  // Freeing an unbuffered result reads what is left of it (after a stop, see below, nothing is left).
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> guard(res, mysql_free_result);
  const unsigned count = mysql_num_fields(res);
  MYSQL_FIELD* fields = mysql_fetch_fields(res);
  std::vector<std::string> names;
  std::vector<RawValue::Kind> kinds;
  for (unsigned i = 0; i < count; ++i) {
    names.emplace_back(fields[i].name, fields[i].name_length);
    const ValueKind kind = value_kind(fields[i]);
    kinds.push_back(kind == ValueKind::Binary ? RawValue::Kind::Binary
                    : kind == ValueKind::Text ? RawValue::Kind::Text
                                              : RawValue::Kind::Number);
  }
  sink.columns(names);
  std::vector<RawValue> values(count);
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    unsigned long* lengths = mysql_fetch_lengths(res);
    for (unsigned i = 0; i < count; ++i) {
      values[i].kind = row[i] ? kinds[i] : RawValue::Kind::Null;
      values[i].text = row[i] ? std::string_view(row[i], lengths[i]) : std::string_view();
    }
    try {
      sink.row(values);
    } catch (...) {
      // A stop (or a failed write) ends the read here: freeing the result would otherwise read the
      // rest of the table first. Cancelling only shuts the link down; the server's statement ends when
      // the link is closed, so the session refuses its reset and the cache closes it at once (kept
      // open, the server would go on writing into it until its write timeout). The close must reset
      // the link: a plain close of a link whose window is full leaves the server waiting on it, with
      // the table's locks held, until the half-closed socket times out a minute later.
      const linger abortive{1, 0};
      ::setsockopt(static_cast<int>(mysql_get_socket(mysql_)), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      mariadb_cancel(mysql_);
      cancelled_ = true;
      throw;
    }
  }
  if (mysql_errno(mysql_) != 0) throw QueryFailed(mysql_error(mysql_));
}

StatementResult MysqlSession::read_result(bool as_text) {
  StatementResult result;
  // Rows written as text are read as the server sends them (nothing is held twice, and a result cut
  // at the limit is not kept whole); the value path stores the result first.
  MYSQL_RES* res = as_text ? mysql_use_result(mysql_) : mysql_store_result(mysql_);
  if (!res) {
    if (mysql_field_count(mysql_) != 0) throw QueryFailed(mysql_error(mysql_));
    const my_ulonglong affected = mysql_affected_rows(mysql_);
    result.affected_rows = affected == static_cast<my_ulonglong>(-1) ? 0 : static_cast<std::int64_t>(affected);
    const char* info = mysql_info(mysql_);
    if (info) result.message = info;
    return result;
  }
  std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> guard(res, mysql_free_result);
  result.has_rows = true;
  const unsigned count = mysql_num_fields(res);
  MYSQL_FIELD* fields = mysql_fetch_fields(res);
  std::vector<std::string> names;
  for (unsigned i = 0; i < count; ++i) names.emplace_back(fields[i].name, fields[i].name_length);
  const auto keys = unique_names(names);
  for (unsigned i = 0; i < count; ++i) {
    const std::string type = type_name(fields[i]);
    result.fields.push_back(Field{keys[i], type, lower_text(type)});
  }
  if (as_text) {
    std::vector<ValueKind> kinds;
    for (unsigned i = 0; i < count; ++i) kinds.push_back(value_kind(fields[i]));
    json_text::RowsWriter writer(keys, text_limit);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      if (!writer.accepts_row()) break;  // freeing the result skips the rest
      unsigned long* lengths = mysql_fetch_lengths(res);
      writer.begin_row();
      for (unsigned i = 0; i < count; ++i) {
        json_text::TextOut& out = writer.value(i);
        if (row[i])
          json_text::append_text_value(out, kinds[i], std::string_view(row[i], lengths[i]));
        else
          out += "null";
      }
      writer.end_row();
    }
    if (!writer.truncated() && mysql_errno(mysql_) != 0) throw QueryFailed(mysql_error(mysql_));
    result.rows_are_text = true;
    result.row_count = writer.count();
    result.truncated = writer.truncated();
    result.rows_text = writer.finish_pieces();
    return result;
  }
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    unsigned long* lengths = mysql_fetch_lengths(res);
    Json object = Json::object();
    for (unsigned i = 0; i < count; ++i) object[keys[i]] = field_value(fields[i], row[i], lengths[i]);
    result.rows.push_back(std::move(object));
  }
  result.row_count = static_cast<std::int64_t>(result.rows.size());
  return result;
}

}  // namespace zorva::mysql
