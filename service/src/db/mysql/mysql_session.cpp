// MariaDB/MySQL sessions through libmariadb: the front end's SQL runs natively.
#include "db/columns.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "db/value.h"
#include "sql/lexer.h"
#include "sql/statement_cursor.h"

#include <mysql.h>

#include <cstdlib>
#include <stdexcept>

namespace zorva {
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
      return ValueKind::Decimal;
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

class MysqlSession : public Session {
 public:
  MysqlSession(const ConnectionSpec& spec, const std::string& database) : database_(database) {
    mysql_ = mysql_init(nullptr);
    if (!mysql_) throw QueryFailed("Out of memory");
    unsigned int timeout = 10;
    mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    unsigned int no_local_files = 0;  // LOAD DATA LOCAL would let a server read the user's files
    mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &no_local_files);
    if (spec.ssl) {  // TLS with the server's certificate and host name checked against the system's trust store
      my_bool on = 1;
      mysql_optionsv(mysql_, MYSQL_OPT_SSL_ENFORCE, &on);
      mysql_optionsv(mysql_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }
    if (!mysql_real_connect(mysql_, spec.host.c_str(), spec.user.c_str(), spec.password.c_str(),
                            database.empty() ? nullptr : database.c_str(), static_cast<unsigned>(spec.port), nullptr,
                            CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS)) {
      std::string message = mysql_error(mysql_);
      mysql_close(mysql_);
      mysql_ = nullptr;
      throw ConnectFailed("Cannot connect to " + spec.host + ":" + std::to_string(spec.port) + ": " + message);
    }
  }
  ~MysqlSession() override {
    if (mysql_) mysql_close(mysql_);
  }

  std::string engine() const override { return "mysql"; }
  std::string version() override { return mysql_get_server_info(mysql_); }

  Json databases() override {
    Json out = Json::array();
    for (const auto& row : execute("SHOW DATABASES").rows) out.push_back(row.begin().value());
    return out;
  }

  std::vector<std::string> split(const std::string& script) const override {
    return sql::split_statements(script, sql::Dialect::MySQL);
  }

  void reset() override {
    if (mysql_->server_status & SERVER_STATUS_IN_TRANS) {
      if (mysql_query(mysql_, "ROLLBACK") != 0) throw QueryFailed(mysql_error(mysql_));
    }
    if (!dirty_) return;
    // Session variables (foreign_key_checks, autocommit, sql_mode …), temporary tables and locks.
    if (mysql_reset_connection(mysql_) != 0) throw QueryFailed(mysql_error(mysql_));
    if (changed_database_) {
      if (database_.empty()) throw QueryFailed("the session changed its database");
      if (mysql_select_db(mysql_, database_.c_str()) != 0) throw QueryFailed(mysql_error(mysql_));
    }
    dirty_ = false;
    changed_database_ = false;
  }

  StatementResult execute(const std::string& statement, bool rows_as_text = false) override {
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

  Json schema_objects(const std::string& database) override;
  TableShape read_table(const std::string& database, const std::string& table) override;
  std::string view_ddl(const std::string& database, const std::string& view) override;
  std::string routine_ddl(const std::string& database, const std::string& name, const std::string& type) override;
  SchemaShape read_schema(const std::string& database) override;
  Json explain(const std::string& database, const std::string& statement) override;

  void stream_table(const std::string& database, const std::string& table, RowSink& sink) override {
    // A paused reader must not lose the stream: the server waits this long for the client to read.
    execute("SET SESSION net_write_timeout = 86400");
    const std::string source =
        (database.empty() ? "" : mysql_dialect().quote_name(database) + ".") + mysql_dialect().quote_name(table);
    const std::string text = "SELECT * FROM " + source;
    if (mysql_real_query(mysql_, text.data(), text.size()) != 0) throw QueryFailed(mysql_error(mysql_));
    MYSQL_RES* res = mysql_use_result(mysql_);
    if (!res) throw QueryFailed(mysql_error(mysql_));
    // Freeing an unbuffered result reads what is left, so the connection stays usable after a stop.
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
      sink.row(values);
    }
    if (mysql_errno(mysql_) != 0) throw QueryFailed(mysql_error(mysql_));
  }

 private:
  StatementResult read_result(bool as_text) {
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

  std::string literal(const std::string& text) {
    std::string out(text.size() * 2 + 1, '\0');
    unsigned long n = mysql_real_escape_string(mysql_, out.data(), text.data(), text.size());
    out.resize(n);
    return "'" + out + "'";
  }

  std::string database_or(const std::string& database) {
    const std::string db = database.empty() ? database_ : database;
    if (db.empty()) throw BadRequest("Field 'database' is required");
    return db;
  }

  std::string database_;
  MYSQL* mysql_ = nullptr;
  bool dirty_ = false;
  bool changed_database_ = false;
};

Json text_or_empty(const Json& v) { return v.is_null() ? Json("") : v; }

Json MysqlSession::schema_objects(const std::string& database) {
  const std::string db = database_or(database);
  Json tables = Json::array(), views = Json::array(), functions = Json::array(), procedures = Json::array();
  for (const auto& row : execute("SELECT TABLE_NAME, TABLE_TYPE, TABLE_ROWS, DATA_LENGTH, ENGINE, TABLE_COLLATION, "
                                 "TABLE_COMMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                 literal(db) + " ORDER BY TABLE_NAME")
                             .rows) {
    if (row["TABLE_TYPE"] == "VIEW") {
      views.push_back(Json{{"name", row["TABLE_NAME"]}});
      continue;
    }
    tables.push_back(Json{{"name", row["TABLE_NAME"]},
                          {"rows", row["TABLE_ROWS"].is_null() ? Json(0) : row["TABLE_ROWS"]},
                          {"dataLength", row["DATA_LENGTH"].is_null() ? Json(0) : row["DATA_LENGTH"]},
                          {"engine", text_or_empty(row["ENGINE"])},
                          {"collation", text_or_empty(row["TABLE_COLLATION"])},
                          {"comment", text_or_empty(row["TABLE_COMMENT"])}});
  }
  for (const auto& row : execute("SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
                                 "ROUTINE_SCHEMA = " +
                                 literal(db) + " ORDER BY ROUTINE_NAME")
                             .rows) {
    (row["ROUTINE_TYPE"] == "FUNCTION" ? functions : procedures).push_back(Json{{"name", row["ROUTINE_NAME"]}});
  }
  return Json{
      {"success", true}, {"tables", tables}, {"views", views}, {"functions", functions}, {"procedures", procedures}};
}

// information_schema.COLUMNS.COLUMN_DEFAULT as MariaDB writes it → the default's value text or null.
Json column_default(const Json& raw) {
  if (raw.is_null()) return nullptr;
  std::string text = raw.is_string() ? raw.get<std::string>() : raw.dump();
  if (text == "NULL") return nullptr;
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\'' && text[i + 1] == '\'')
        ++i;
      else if (text[i] == '\\' && i + 2 < text.size())
        ++i;
      out += text[i];
    }
    return out;
  }
  return text;
}

// A row of information_schema.COLUMNS as the shared column record.
ColumnShape mysql_column(const Json& r, const Json& length) {
  ColumnShape c;
  c.name = r["COLUMN_NAME"];
  c.type = r["COLUMN_TYPE"];
  c.data_type = r["DATA_TYPE"];
  c.length = length;
  c.scale = r.contains("NUMERIC_SCALE") ? r["NUMERIC_SCALE"] : Json(nullptr);
  c.nullable = r["IS_NULLABLE"] == "YES";
  c.default_value = column_default(r["COLUMN_DEFAULT"]);
  c.primary_key = r["COLUMN_KEY"] == "PRI";
  c.extra = text_or_empty(r["EXTRA"]);
  c.auto_increment = c.extra.find("auto_increment") != std::string::npos;
  c.key = text_or_empty(r["COLUMN_KEY"]);
  c.comment = text_or_empty(r["COLUMN_COMMENT"]);
  return c;
}

TableShape MysqlSession::read_table(const std::string& database, const std::string& table) {
  const std::string db = database_or(database);
  auto rows = execute(
                  "SELECT COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
                  "NUMERIC_SCALE, DATETIME_PRECISION, IS_NULLABLE, COLUMN_DEFAULT, COLUMN_KEY, EXTRA, COLUMN_COMMENT "
                  "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                  literal(db) + " AND TABLE_NAME = " + literal(table) + " ORDER BY ORDINAL_POSITION")
                  .rows;
  if (rows.empty()) throw NotFound("Table '" + db + "." + table + "' doesn't exist");
  TableShape shape;
  for (const auto& r : rows) {
    Json length = !r["CHARACTER_MAXIMUM_LENGTH"].is_null() ? r["CHARACTER_MAXIMUM_LENGTH"]
                  : !r["NUMERIC_PRECISION"].is_null()      ? r["NUMERIC_PRECISION"]
                                                           : r["DATETIME_PRECISION"];
    shape.columns.push_back(mysql_column(r, length));
  }
  const std::string qualified = mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(table);
  for (const auto& r : execute("SHOW INDEX FROM " + qualified).rows)
    shape.indexes.push_back(Json{{"Table", r["Table"]},
                                 {"Non_unique", r["Non_unique"]},
                                 {"Key_name", r["Key_name"]},
                                 {"Seq_in_index", r["Seq_in_index"]},
                                 {"Column_name", r["Column_name"]},
                                 {"Index_type", r["Index_type"]},
                                 {"Comment", text_or_empty(r["Comment"])},
                                 {"Index_comment", text_or_empty(r["Index_comment"])}});
  auto create = execute("SHOW CREATE TABLE " + qualified).rows;
  if (!create.empty()) {
    const Json& row = create.front();
    shape.ddl = row.contains("Create Table")
                    ? row["Create Table"].get<std::string>()
                    : text_or_empty(row.contains("Create View") ? row["Create View"] : Json()).get<std::string>();
  }
  return shape;
}

// CREATE [ALGORITHM=…] [DEFINER=…] [SQL SECURITY …] <keyword> name … → CREATE [OR REPLACE] <keyword> `db`.`name` …
std::string requalify(const std::string& text, const std::string& keyword, const std::string& prefix,
                      const std::string& qualified, bool skip_view_columns) {
  auto tokens = sql::tokenize(text, sql::Dialect::MySQL);
  std::vector<size_t> sig;
  for (size_t k = 0; k < tokens.size(); ++k)
    if (sql::is_significant(tokens[k])) sig.push_back(k);
  for (size_t s = 0; s < sig.size(); ++s) {
    if (tokens[sig[s]].kind != sql::TokenKind::Word || sql::upper(tokens[sig[s]].text) != keyword) continue;
    size_t name_end = s + 1;
    if (name_end + 2 < sig.size() && tokens[sig[name_end + 1]].text == ".") name_end += 2;
    if (name_end >= sig.size()) break;
    const auto& last = tokens[sig[name_end]];
    std::string rest = text.substr(last.offset + last.text.size());
    (void)skip_view_columns;
    return prefix + " " + qualified + rest;
  }
  return text;
}

std::string MysqlSession::view_ddl(const std::string& database, const std::string& view) {
  const std::string db = database_or(database);
  auto rows =
      execute("SHOW CREATE VIEW " + mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(view)).rows;
  if (rows.empty() || !rows.front().contains("Create View"))
    throw NotFound("View '" + db + "." + view + "' doesn't exist");
  return requalify(rows.front()["Create View"].get<std::string>(), "VIEW", "CREATE OR REPLACE VIEW",
                   mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(view), true);
}

std::string MysqlSession::routine_ddl(const std::string& database, const std::string& name, const std::string& type) {
  const std::string db = database_or(database);
  const std::string kind = sql::upper(type);
  if (kind != "PROCEDURE" && kind != "FUNCTION") throw BadRequest("Field 'routineType' must be PROCEDURE or FUNCTION");
  auto rows =
      execute("SHOW CREATE " + kind + " " + mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(name))
          .rows;
  const std::string column = kind == "PROCEDURE" ? "Create Procedure" : "Create Function";
  if (rows.empty() || !rows.front().contains(column) || rows.front()[column].is_null())
    throw NotFound("Cannot read the definition of " + db + "." + name + " (missing or not permitted)");
  return requalify(rows.front()[column].get<std::string>(), kind, "CREATE " + kind,
                   mysql_dialect().quote_name(db) + "." + mysql_dialect().quote_name(name), false);
}

SchemaShape MysqlSession::read_schema(const std::string& database) {
  const std::string db = database_or(database);
  SchemaShape schema;
  for (const auto& r :
       execute("SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_TYPE, c.DATA_TYPE, c.IS_NULLABLE, "
               "c.COLUMN_DEFAULT, c.COLUMN_KEY, c.EXTRA, c.COLUMN_COMMENT FROM information_schema.COLUMNS c "
               "JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME "
               "WHERE c.TABLE_SCHEMA = " +
               literal(db) +
               " AND t.TABLE_TYPE = 'BASE TABLE' "
               "ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION")
           .rows) {
    schema.table(r["TABLE_NAME"].get<std::string>()).push_back(mysql_column(r, nullptr));
  }
  for (const auto& r :
       execute("SELECT TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, "
               "CONSTRAINT_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = " +
               literal(db) +
               " AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION")
           .rows)
    schema.relationships.push_back(RelationShape{r["TABLE_NAME"], r["COLUMN_NAME"], r["REFERENCED_TABLE_NAME"],
                                                 r["REFERENCED_COLUMN_NAME"], r["CONSTRAINT_NAME"]});
  return schema;
}

// MariaDB's plan → MySQL's EXPLAIN JSON shape (key_len, cost_info, nested_loop).
void normalise_plan(Json& node) {
  if (node.is_array()) {
    for (auto& item : node) normalise_plan(item);
    return;
  }
  if (!node.is_object()) return;
  if (node.contains("key_length") && !node.contains("key_len")) node["key_len"] = node["key_length"];
  if (node.contains("rows") && !node.contains("rows_examined_per_scan")) node["rows_examined_per_scan"] = node["rows"];
  for (auto& [key, value] : node.items()) normalise_plan(value);
}

Json MysqlSession::explain(const std::string&, const std::string& statement) {
  auto rows = execute("EXPLAIN FORMAT=JSON " + statement).rows;
  if (rows.empty()) throw QueryFailed("The server returned no plan");
  Json plan = parse_json_text(rows.front().begin().value().get<std::string>());
  normalise_plan(plan);
  Json& block = plan["query_block"];
  if (!block.contains("nested_loop") && block.contains("table")) {
    // A single table moves into nested_loop (the reader visits both, so it must not stay in both).
    block["nested_loop"] = Json::array({Json{{"table", block["table"]}}});
    block.erase("table");
  }
  // MariaDB 11 gives the block's cost as "cost"; 10.x gives none, and then none is shown.
  if (!block.contains("cost_info") && block.contains("cost") && block["cost"].is_number()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", block["cost"].get<double>());
    block["cost_info"] = Json{{"query_cost", text}};
  }
  return plan;
}

}  // namespace

std::unique_ptr<Session> open_mysql_session(const ConnectionSpec& spec, const std::string& database) {
  return std::make_unique<MysqlSession>(spec, database);
}

}  // namespace zorva
