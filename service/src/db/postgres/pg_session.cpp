// PostgreSQL sessions through libpq. The front end's "database" is a schema of the connected
// PostgreSQL database (the profile's `database`, default "postgres"); its MySQL-form SQL goes through
// the reader of MySQL-form statements first.
#include "db/columns.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "db/mysql_form.h"
#include "db/value.h"
#include "sql/lexer.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>

namespace zorva {
namespace {

using sql::QualifiedName;

std::string qualified(const QualifiedName& name) { return postgres_dialect().qualified(name.schema, name.name); }
std::string literal(const std::string& text) { return postgres_dialect().text_literal(text); }

constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// The server's message, with its detail and hint when it gave them.
std::string error_text(const PGresult* result, PGconn* conn) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (!primary) return trimmed(PQerrorMessage(conn));
  std::string out = primary;
  if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) out += ". " + std::string(detail);
  if (const char* hint = PQresultErrorField(result, PG_DIAG_MESSAGE_HINT)) out += " Hint: " + std::string(hint);
  return out;
}

ValueKind kind_of(Oid type) {
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return ValueKind::Integer;
    case kNumeric:
      return ValueKind::Decimal;
    case kFloat4:
    case kFloat8:
      return ValueKind::Floating;
    case kBytea:
      return ValueKind::HexBinary;
    case kBool:
      return ValueKind::Boolean;
    default:
      return ValueKind::Text;  // text, dates and times (ISO), json, arrays, uuid, …
  }
}

// Upper-case base type of the common built-in types; others are looked up once per session.
const char* known_type(Oid type) {
  static const std::map<Oid, const char*> names = {{16, "BOOLEAN"},     {17, "BYTEA"},
                                                   {18, "CHAR"},        {19, "NAME"},
                                                   {20, "BIGINT"},      {21, "SMALLINT"},
                                                   {23, "INTEGER"},     {25, "TEXT"},
                                                   {26, "OID"},         {114, "JSON"},
                                                   {142, "XML"},        {650, "CIDR"},
                                                   {700, "REAL"},       {701, "DOUBLE PRECISION"},
                                                   {790, "MONEY"},      {869, "INET"},
                                                   {1042, "CHAR"},      {1043, "VARCHAR"},
                                                   {1082, "DATE"},      {1083, "TIME"},
                                                   {1114, "TIMESTAMP"}, {1184, "TIMESTAMPTZ"},
                                                   {1186, "INTERVAL"},  {1266, "TIMETZ"},
                                                   {1560, "BIT"},       {1562, "VARBIT"},
                                                   {1700, "NUMERIC"},   {2950, "UUID"},
                                                   {3802, "JSONB"}};
  auto it = names.find(type);
  return it == names.end() ? nullptr : it->second;
}

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result(const Result&) = delete;
  ~Result() { PQclear(result_); }
  PGresult* get() const { return result_; }
  int rows() const { return PQntuples(result_); }
  bool null(int row, int column) const { return PQgetisnull(result_, row, column); }
  std::string text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
  }
  Json value_or_null(int row, int column) const { return null(row, column) ? Json(nullptr) : Json(text(row, column)); }
  bool flag(int row, int column) const { return !null(row, column) && text(row, column) == "t"; }

 private:
  PGresult* result_;
};

// "name" or "Weird ""name""" (as pg_get_indexdef writes a column) → the name.
std::string unquoted(const std::string& text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '"' && text[i + 1] == '"') ++i;
    out += text[i];
  }
  return out;
}

class PgSession : public Session {
 public:
  PgSession(const ConnectionSpec& spec, const std::string& schema) : schema_(schema) {
    const std::string port = std::to_string(spec.port);
    const std::string dbname = spec.database.empty() ? "postgres" : spec.database;
    std::vector<const char*> keys = {
        "host", "port", "dbname", "connect_timeout", "application_name", "client_encoding", "options"};
    std::vector<const char*> values = {spec.host.c_str(),
                                       port.c_str(),
                                       dbname.c_str(),
                                       "10",
                                       "ZorvaSQL Studio",
                                       "UTF8",
                                       "-c bytea_output=hex -c DateStyle=ISO,YMD -c IntervalStyle=postgres"};
    if (!spec.user.empty()) {
      keys.push_back("user");
      values.push_back(spec.user.c_str());
    }
    if (!spec.password.empty()) {
      keys.push_back("password");
      values.push_back(spec.password.c_str());
    }
    // With `ssl` on, the server must prove who it is (certificate and host name against the system's
    // certificate authorities); with it off, TLS is still used when the server offers it.
    keys.push_back("sslmode");
    values.push_back(spec.ssl ? "verify-full" : "prefer");
    if (spec.ssl) {
      keys.push_back("sslrootcert");
      values.push_back("/etc/ssl/certs/ca-certificates.crt");
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
      PQfinish(conn_);
      conn_ = nullptr;
      throw ConnectFailed("Cannot connect to " + spec.host + ":" + port + ": " + message);
    }
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    database_ = dbname;
    if (!schema_.empty()) {
      Result found = query("SELECT 1 FROM pg_namespace WHERE nspname = $1", {schema_});
      if (found.rows() == 0) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw NotFound("Schema '" + schema_ + "' doesn't exist in database '" + dbname + "'");
      }
      exec(search_path_statement());
    }
  }
  ~PgSession() override {
    if (conn_) PQfinish(conn_);
  }

  std::string engine() const override { return "postgres"; }
  bool usable() const override { return PQstatus(conn_) == CONNECTION_OK; }
  std::string version() override {
    Result r = run_simple("SHOW server_version");
    return r.rows() ? r.text(0, 0) : "";
  }

  Json databases() override {
    Json out = Json::array();
    Result r = run_simple(
        "SELECT nspname FROM pg_namespace WHERE nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND nspname NOT LIKE 'pg\\_toast%' AND nspname NOT LIKE 'pg\\_temp\\_%' ORDER BY nspname");
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    return out;
  }

  std::vector<std::string> split(const std::string& script) const override {
    return sql::split_statements(script, sql::Dialect::PostgreSQL);
  }

  void reset() override {
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) exec("ROLLBACK");
    if (!dirty_) return;
    // Settings (session_replication_role, search_path, …) back to the connection's own defaults.
    exec("RESET ALL" + (schema_.empty() ? std::string() : "; " + search_path_statement()));
    dirty_ = false;
  }

  StatementResult execute(const std::string& statement, bool rows_as_text = false) override {
    const std::string keyword = sql::first_keyword(statement, sql::Dialect::PostgreSQL);
    if ((keyword != "SELECT" && keyword != "SHOW" && keyword != "EXPLAIN" && keyword != "TABLE" &&
         keyword != "VALUES") ||
        lower_text(statement).find("set_config") != std::string::npos)
      dirty_ = true;
    return run_plan(read_mysql_form(statement, postgres_dialect()), rows_as_text);
  }

  // Rows straight from the server in single-row mode; generated columns are left out (an INSERT may
  // not name them). A stop thrown by the sink cancels the query so that the session stays usable.
  void stream_table(const std::string& database, const std::string& table, RowSink& sink) override {
    const std::string schema = schema_or(database);
    auto found = relation(schema, table);
    if (!found) throw NotFound("Table '" + schema + "." + table + "' doesn't exist");
    Result cols = query(
        "SELECT attname FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped "
        "AND attgenerated = '' ORDER BY attnum",
        {found->first});
    std::vector<std::string> names;
    std::string list;
    for (int i = 0; i < cols.rows(); ++i) {
      names.push_back(cols.text(i, 0));
      list += (i ? ", " : "") + postgres_dialect().quote_name(names.back());
    }
    const std::string text = "SELECT " + list + " FROM " + qualified({schema, table});
    if (!PQsendQuery(conn_, text.c_str())) throw QueryFailed(trimmed(PQerrorMessage(conn_)));
    if (!PQsetSingleRowMode(conn_)) throw QueryFailed("single-row mode is not available");
    auto drain = [this] {
      while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    };
    sink.columns(names);
    std::vector<RawValue> values(names.size());
    std::vector<std::string> bytes(names.size());
    std::vector<Oid> types;
    std::string error;
    try {
      while (PGresult* raw = PQgetResult(conn_)) {
        Result r(raw);
        const auto status = PQresultStatus(raw);
        if (status == PGRES_TUPLES_OK) continue;  // the end of the rows
        if (status != PGRES_SINGLE_TUPLE) {
          error = error_text(raw, conn_);
          continue;
        }
        if (types.empty())
          for (size_t i = 0; i < names.size(); ++i) types.push_back(PQftype(raw, static_cast<int>(i)));
        for (size_t i = 0; i < names.size(); ++i) {
          const int c = static_cast<int>(i);
          if (PQgetisnull(raw, 0, c)) {
            values[i] = RawValue{RawValue::Kind::Null, {}};
            continue;
          }
          std::string_view v(PQgetvalue(raw, 0, c), PQgetlength(raw, 0, c));
          switch (kind_of(types[i])) {
            case ValueKind::Boolean:
              values[i] =
                  RawValue{RawValue::Kind::Number, v == "t" ? std::string_view("true") : std::string_view("false")};
              break;
            case ValueKind::Integer:
            case ValueKind::Decimal:
            case ValueKind::Floating: {
              // NaN and Infinity are written as text, which the column reads back.
              const bool plain = !v.empty() && (std::isdigit(static_cast<unsigned char>(v.back())) != 0);
              values[i] = RawValue{plain ? RawValue::Kind::Number : RawValue::Kind::Text, v};
              break;
            }
            case ValueKind::HexBinary: {
              bytes[i].clear();
              for (size_t k = 2; k + 1 < v.size(); k += 2)
                bytes[i] += static_cast<char>(std::stoi(std::string(v.substr(k, 2)), nullptr, 16));
              values[i] = RawValue{RawValue::Kind::Binary, bytes[i]};
              break;
            }
            default:
              values[i] = RawValue{RawValue::Kind::Text, v};
          }
        }
        sink.row(values);
      }
    } catch (...) {
      if (PGcancel* cancel = PQgetCancel(conn_)) {
        char buffer[256];
        PQcancel(cancel, buffer, sizeof buffer);
        PQfreeCancel(cancel);
      }
      drain();
      throw;
    }
    if (!error.empty()) throw QueryFailed(error);
  }

  Json schema_objects(const std::string& database) override;
  TableShape read_table(const std::string& database, const std::string& table) override;
  std::string view_ddl(const std::string& database, const std::string& view) override;
  std::string routine_ddl(const std::string& database, const std::string& name, const std::string& type) override;
  SchemaShape read_schema(const std::string& database) override;
  Json explain(const std::string& database, const std::string& statement) override;

 private:
  std::string search_path_statement() const {
    return "SET search_path TO " + postgres_dialect().quote_name(schema_) + (schema_ == "public" ? "" : ", public");
  }

  void exec(const std::string& text) {
    Result r(PQexec(conn_, text.c_str()));
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw QueryFailed(error_text(r.get(), conn_));
  }

  Result run_simple(const std::string& text) {
    Result r(PQexec(conn_, text.c_str()));
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw QueryFailed(error_text(r.get(), conn_));
    return r;
  }

  // A catalogue query with text parameters ($1, $2, …).
  Result query(const std::string& text, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    Result r(PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0));
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw QueryFailed(error_text(r.get(), conn_));
    return r;
  }

  Field field_of(const PGresult* r, int column, const std::string& name) {
    const Oid type = PQftype(r, column);
    std::string base;
    if (const char* known = known_type(type)) {
      base = known;
    } else {
      auto it = type_names_.find(type);
      if (it == type_names_.end()) {
        std::string looked_up;
        try {
          Result t = query("SELECT format_type($1::oid, NULL)", {std::to_string(type)});
          if (t.rows() && !t.null(0, 0)) looked_up = sql::upper(t.text(0, 0));
        } catch (const std::exception&) {
        }
        it = type_names_.emplace(type, looked_up).first;
      }
      base = it->second;
    }
    return Field{name, base, lower_text(base)};
  }

  // Runs one native statement and reads its result.
  StatementResult run(const std::string& text, bool as_text) {
    Result r(PQexec(conn_, text.c_str()));
    StatementResult result;
    switch (PQresultStatus(r.get())) {
      case PGRES_EMPTY_QUERY:
        return result;
      case PGRES_COMMAND_OK: {
        const char* tuples = PQcmdTuples(r.get());
        result.affected_rows = tuples && *tuples ? std::atoll(tuples) : 0;
        result.message = PQcmdStatus(r.get());
        return result;
      }
      case PGRES_TUPLES_OK:
        break;
      case PGRES_COPY_IN:
      case PGRES_COPY_OUT:
      case PGRES_COPY_BOTH:
        // Leave COPY mode so that the session stays usable.
        PQputCopyEnd(conn_, "COPY is not supported here");
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
        throw QueryFailed(
            "COPY … FROM STDIN / TO STDOUT is not supported here; use COPY with a server file or the import and export "
            "tools");
      default:
        throw QueryFailed(error_text(r.get(), conn_));
    }
    result.has_rows = true;
    const int columns = PQnfields(r.get());
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) names.emplace_back(PQfname(r.get(), i));
    const auto keys = unique_names(names);
    std::vector<ValueKind> kinds;
    for (int i = 0; i < columns; ++i) {
      result.fields.push_back(field_of(r.get(), i, keys[i]));
      kinds.push_back(kind_of(PQftype(r.get(), i)));
    }
    const int rows = r.rows();
    if (as_text) {
      json_text::RowsWriter writer(keys, text_limit);
      for (int row = 0; row < rows; ++row) {
        if (!writer.accepts_row()) break;
        writer.begin_row();
        for (int i = 0; i < columns; ++i) {
          json_text::TextOut& out = writer.value(i);
          if (PQgetisnull(r.get(), row, i))
            out += "null";
          else
            json_text::append_text_value(out, kinds[i],
                                         std::string_view(PQgetvalue(r.get(), row, i), PQgetlength(r.get(), row, i)));
        }
        writer.end_row();
      }
      result.rows_are_text = true;
      result.row_count = writer.count();
      result.truncated = writer.truncated();
      result.rows_text = writer.finish_pieces();
      return result;
    }
    for (int row = 0; row < rows; ++row) {
      Json object = Json::object();
      for (int i = 0; i < columns; ++i)
        object[keys[i]] = PQgetisnull(r.get(), row, i)
                              ? Json(nullptr)
                              : encode_text_value(kinds[i], std::string_view(PQgetvalue(r.get(), row, i),
                                                                             PQgetlength(r.get(), row, i)));
      result.rows.push_back(std::move(object));
    }
    result.row_count = rows;
    return result;
  }

  // Several statements as one: a transaction of their own, or a savepoint inside the user's.
  template <typename Fn>
  StatementResult atomically(Fn&& fn) {
    const bool own = PQtransactionStatus(conn_) == PQTRANS_IDLE;
    exec(own ? "BEGIN" : "SAVEPOINT zorva_statement");
    try {
      StatementResult result = fn();
      exec(own ? "COMMIT" : "RELEASE SAVEPOINT zorva_statement");
      return result;
    } catch (...) {
      try {
        if (own) {
          exec("ROLLBACK");
        } else {
          exec("ROLLBACK TO SAVEPOINT zorva_statement");
          exec("RELEASE SAVEPOINT zorva_statement");
        }
      } catch (...) {
      }
      throw;
    }
  }

  std::string schema_or(const std::string& database) {
    if (!database.empty()) return database;
    if (!schema_.empty()) return schema_;
    Result r = run_simple("SELECT current_schema()");
    return r.rows() && !r.null(0, 0) ? r.text(0, 0) : "public";
  }

  // The relation's oid and kind, or nullopt.
  std::optional<std::pair<std::string, char>> relation(const std::string& schema, const std::string& name) {
    Result r = query(
        "SELECT c.oid, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')",
        {schema, name});
    if (r.rows() == 0) return std::nullopt;
    return std::make_pair(r.text(0, 0), r.text(0, 1).front());
  }

  void require_usage(const std::string& schema) {
    Result r = query("SELECT has_schema_privilege($1, 'USAGE')", {schema});
    if (!r.flag(0, 0)) throw QueryFailed("permission denied for schema " + schema);
  }

  std::vector<ColumnShape> columns_of(const std::string& oid);
  Json index_rows(const std::string& oid, const std::string& table);
  std::string table_ddl(const std::string& schema, const std::string& table, const std::string& oid);
  StatementResult run_plan(const MysqlFormPlan& plan, bool as_text);
  StatementResult create_like(const MysqlFormPlan& plan);
  StatementResult maintenance(const MysqlFormPlan& plan);

  PGconn* conn_ = nullptr;
  std::string database_;  // the PostgreSQL database
  std::string schema_;    // the front end's database ("" = the server's search path)
  bool dirty_ = false;
  std::map<Oid, std::string> type_names_;
};

StatementResult PgSession::run_plan(const MysqlFormPlan& plan, bool as_text) {
  using Kind = MysqlFormPlan::Kind;
  switch (plan.kind) {
    case Kind::Error:
      throw QueryFailed(plan.message);
    case Kind::NoOp:
      return StatementResult{};
    case Kind::Native:
      if (plan.statements.empty()) return StatementResult{};
      if (plan.statements.size() == 1) return run(plan.statements.front(), as_text);
      return atomically([&] {
        StatementResult last;
        std::int64_t affected = 0;
        for (const auto& s : plan.statements) {
          last = run(s, as_text);
          affected += last.affected_rows;
        }
        last.affected_rows = affected;
        return last;
      });
    case Kind::Use:
      exec("SET search_path TO " + postgres_dialect().quote_name(plan.target.name));
      return StatementResult{};
    case Kind::ForeignKeys: {
      // Triggers that check foreign keys stay off with session_replication_role = replica, which needs
      // the right to set it; without it the statements run with the checks on and the server reports
      // any conflict (nothing is cascaded behind the user's back).
      StatementResult result;
      const std::string text = std::string("SET session_replication_role = ") + (plan.enable ? "origin" : "replica");
      const bool in_transaction = PQtransactionStatus(conn_) != PQTRANS_IDLE;
      try {
        if (in_transaction) exec("SAVEPOINT zorva_fk");
        exec(text);
        if (in_transaction) exec("RELEASE SAVEPOINT zorva_fk");
      } catch (const std::exception& e) {
        if (in_transaction) {
          exec("ROLLBACK TO SAVEPOINT zorva_fk");
          exec("RELEASE SAVEPOINT zorva_fk");
        }
        result.message = std::string("Foreign key checks stay on: ") + e.what();
      }
      return result;
    }
    case Kind::ShowDatabases: {
      std::vector<std::vector<Json>> rows;
      for (const auto& name : databases()) rows.push_back({name});
      return made_up_rows({"Database"}, rows);
    }
    case Kind::ShowTables: {
      const std::string schema = schema_or(plan.target.schema);
      std::string text =
          "SELECT c.relname, c.relkind IN ('v', 'm') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
          "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')";
      std::vector<std::string> params = {schema};
      if (!plan.pattern.empty()) {
        text += " AND c.relname LIKE $2";
        params.push_back(plan.pattern);
      }
      Result r = query(text + " ORDER BY c.relname", params);
      // Views and materialized views are VIEW; tables, partitioned and foreign tables BASE TABLE.
      std::vector<ListedTable> tables;
      for (int i = 0; i < r.rows(); ++i) tables.push_back({r.text(i, 0), r.text(i, 1) == "t"});
      return table_list_rows(schema, plan.pattern, plan.full, tables);
    }
    case Kind::ShowCreate: {
      const std::string schema = schema_or(plan.target.schema);
      auto found = relation(schema, plan.target.name);
      if (!found) throw QueryFailed("Table '" + schema + "." + plan.target.name + "' doesn't exist");
      if (found->second == 'v' || found->second == 'm')
        return made_up_rows({"View", "Create View"},
                            {{Json(plan.target.name), Json(view_ddl(schema, plan.target.name))}});
      return made_up_rows({"Table", "Create Table"},
                          {{Json(plan.target.name), Json(table_ddl(schema, plan.target.name, found->first))}});
    }
    case Kind::ShowProcesslist:
      return run(
          "SELECT pid AS \"Id\", usename AS \"User\", "
          "COALESCE(host(client_addr) || ':' || client_port, 'local') AS \"Host\", datname AS \"db\", "
          "CASE WHEN state = 'active' THEN 'Query' WHEN state IS NULL THEN 'Daemon' ELSE 'Sleep' END AS \"Command\", "
          "COALESCE(EXTRACT(EPOCH FROM now() - COALESCE(query_start, backend_start))::bigint, 0) AS \"Time\", "
          "COALESCE(state, backend_type) AS \"State\", query AS \"Info\" FROM pg_stat_activity ORDER BY pid",
          as_text);
    case Kind::CreateLike:
      return atomically([&] { return create_like(plan); });
    case Kind::Maintenance:
      return maintenance(plan);
    case Kind::Truncate:  // the PostgreSQL dialect writes TRUNCATE … RESTART IDENTITY itself
      throw QueryFailed("Not supported on PostgreSQL");
  }
  return StatementResult{};
}

StatementResult PgSession::create_like(const MysqlFormPlan& plan) {
  StatementResult result =
      run("CREATE TABLE " + qualified(plan.target) + " (LIKE " + qualified(plan.source) + " INCLUDING ALL)", false);
  // Serial columns copy the source's default, nextval() of the source's sequence: give the new table
  // sequences of its own.
  Result serials = query(
      "SELECT a.attname, c.relname, n.nspname FROM pg_attrdef d "
      "JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
      "JOIN pg_class c ON c.oid = d.adrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE d.adrelid = to_regclass($1) AND pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%'",
      {qualified(plan.target)});
  for (int i = 0; i < serials.rows(); ++i) {
    const std::string column = serials.text(i, 0), table = serials.text(i, 1), schema = serials.text(i, 2);
    std::string name = table + "_" + column + "_seq";
    for (int n = 1; query("SELECT to_regclass($1)", {qualified({schema, name})}).null(0, 0) == false; ++n)
      name = table + "_" + column + "_seq" + std::to_string(n);
    const std::string sequence = qualified({schema, name});
    exec("CREATE SEQUENCE " + sequence + " OWNED BY " + qualified({schema, table}) + "." +
         postgres_dialect().quote_name(column));
    exec("ALTER TABLE " + qualified({schema, table}) + " ALTER COLUMN " + postgres_dialect().quote_name(column) +
         " SET DEFAULT nextval(" + literal(sequence) + "::regclass)");
  }
  return result;
}

StatementResult PgSession::maintenance(const MysqlFormPlan& plan) {
  std::vector<std::vector<Json>> rows;
  const std::string op = sql::upper(plan.operation) == "ANALYZE"    ? "analyze"
                         : sql::upper(plan.operation) == "CHECK"    ? "check"
                         : sql::upper(plan.operation) == "OPTIMIZE" ? "optimize"
                                                                    : "repair";
  for (const auto& table : plan.tables) {
    const std::string schema = schema_or(table.schema);
    const std::string label = schema + "." + table.name;
    const std::string name = qualified({schema, table.name});
    try {
      if (op == "analyze") {
        exec("ANALYZE " + name);
        rows.push_back({Json(label), Json(op), Json("status"), Json("OK")});
      } else if (op == "check") {
        if (!relation(schema, table.name)) throw QueryFailed("Table '" + label + "' doesn't exist");
        rows.push_back({Json(label), Json(op), Json("note"), Json("CHECK TABLE is not supported on PostgreSQL")});
      } else if (op == "optimize") {
        exec("VACUUM " + name);
        rows.push_back({Json(label), Json(op), Json("status"), Json("OK (VACUUM)")});
      } else {
        exec("REINDEX TABLE " + name);
        rows.push_back({Json(label), Json(op), Json("status"), Json("OK (REINDEX)")});
      }
    } catch (const std::exception& e) {
      rows.push_back({Json(label), Json(op), Json("Error"), Json(e.what())});
    }
  }
  return made_up_rows({"Table", "Op", "Msg_type", "Msg_text"}, rows);
}

Json PgSession::schema_objects(const std::string& database) {
  const std::string schema = schema_or(database);
  require_usage(schema);
  Json tables = Json::array(), views = Json::array(), functions = Json::array(), procedures = Json::array();
  Result r = query(
      "SELECT c.relname, c.relkind, GREATEST(c.reltuples, 0)::bigint, pg_total_relation_size(c.oid), "
      "COALESCE(obj_description(c.oid, 'pg_class'), ''), "
      "(SELECT datcollate FROM pg_database WHERE datname = current_database()) "
      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.relname",
      {schema});
  for (int i = 0; i < r.rows(); ++i) {
    const char kind = r.text(i, 1).front();
    if (kind == 'v' || kind == 'm') {
      views.push_back(Json{{"name", r.text(i, 0)}});
      continue;
    }
    tables.push_back(Json{{"name", r.text(i, 0)},
                          {"rows", encode_integer_text(r.text(i, 2))},
                          {"dataLength", encode_integer_text(r.text(i, 3))},
                          {"engine", "PostgreSQL"},
                          {"collation", r.text(i, 5)},
                          {"comment", r.text(i, 4)}});
  }
  Result p = query(
      "SELECT DISTINCT p.proname, p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = $1 AND p.prokind IN ('f', 'p') ORDER BY p.proname",
      {schema});
  for (int i = 0; i < p.rows(); ++i)
    (p.text(i, 1) == "p" ? procedures : functions).push_back(Json{{"name", p.text(i, 0)}});
  return Json{
      {"success", true}, {"tables", tables}, {"views", views}, {"functions", functions}, {"procedures", procedures}};
}

std::vector<ColumnShape> PgSession::columns_of(const std::string& oid) {
  Result r = query(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), format_type(a.atttypid, NULL), a.attnotnull, "
      "pg_get_expr(d.adbin, d.adrelid), a.attidentity, a.attgenerated, COALESCE(col_description(a.attrelid, a.attnum), "
      "''), "
      "EXISTS (SELECT 1 FROM pg_index ix WHERE ix.indrelid = a.attrelid AND ix.indisprimary AND a.attnum = ANY "
      "(ix.indkey)), "
      "(SELECT CASE WHEN count(*) = 0 THEN '' WHEN bool_or(ix.indisunique) THEN 'UNI' ELSE 'MUL' END FROM pg_index ix "
      " WHERE ix.indrelid = a.attrelid AND NOT ix.indisprimary AND ix.indkey[0] = a.attnum) "
      "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {oid});
  std::vector<ColumnShape> out;
  for (int i = 0; i < r.rows(); ++i) {
    ColumnShape c;
    c.name = r.text(i, 0);
    c.type = r.text(i, 1);
    c.data_type = r.text(i, 2);
    std::tie(c.length, c.scale) = type_size(c.type);
    c.nullable = !r.flag(i, 3);
    const std::string identity = r.text(i, 5), generated = r.text(i, 6);
    const std::string raw_default = r.null(i, 4) ? "NULL" : r.text(i, 4);
    const bool serial = raw_default.rfind("nextval(", 0) == 0;
    c.auto_increment = !identity.empty() || serial;
    // An identity or serial column's default is the sequence, which the designer must not write back.
    c.default_value = c.auto_increment || !generated.empty() ? Json(nullptr) : default_from_catalogue(raw_default);
    if (identity == "a") c.extra = "GENERATED ALWAYS AS IDENTITY";
    if (!generated.empty()) c.extra = "STORED GENERATED";
    c.comment = r.text(i, 7);
    c.primary_key = r.flag(i, 8);
    c.key = c.primary_key ? "PRI" : r.text(i, 9);
    out.push_back(std::move(c));
  }
  return out;
}

Json PgSession::index_rows(const std::string& oid, const std::string& table) {
  Result r = query(
      "SELECT i.relname, ix.indisunique, ix.indisprimary, am.amname, k.n, pg_get_indexdef(ix.indexrelid, k.n, true), "
      "COALESCE(obj_description(i.oid, 'pg_class'), '') FROM pg_index ix "
      "JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_am am ON am.oid = i.relam "
      "CROSS JOIN generate_series(1, ix.indnkeyatts) AS k(n) "
      "WHERE ix.indrelid = $1::oid ORDER BY ix.indisprimary DESC, i.relname, k.n",
      {oid});
  Json rows = Json::array();
  for (int i = 0; i < r.rows(); ++i) {
    const bool primary = r.flag(i, 2);
    std::string type = sql::upper(r.text(i, 3));
    rows.push_back(Json{{"Table", table},
                        {"Non_unique", r.flag(i, 1) ? 0 : 1},
                        {"Key_name", primary ? "PRIMARY" : r.text(i, 0)},
                        {"Seq_in_index", std::atoi(r.text(i, 4).c_str())},
                        {"Column_name", unquoted(r.text(i, 5))},
                        {"Index_type", type},
                        {"Comment", ""},
                        {"Index_comment", r.text(i, 6)}});
  }
  return rows;
}

// CREATE TABLE text built from the catalogue, with the table's own indexes and comments.
std::string PgSession::table_ddl(const std::string& schema, const std::string& table, const std::string& oid) {
  const std::string name = qualified({schema, table});
  Result cols = query(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid), "
      "a.attidentity, a.attgenerated, col_description(a.attrelid, a.attnum), "
      "CASE WHEN a.attcollation <> t.typcollation THEN (SELECT collname FROM pg_collation WHERE oid = a.attcollation) "
      "END "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {oid});
  std::vector<std::string> lines;
  std::vector<std::string> comments;
  for (int i = 0; i < cols.rows(); ++i) {
    std::string line = "  " + postgres_dialect().quote_name(cols.text(i, 0)) + " " + cols.text(i, 1);
    if (!cols.null(i, 7)) line += " COLLATE " + postgres_dialect().quote_name(cols.text(i, 7));
    const std::string identity = cols.text(i, 4), generated = cols.text(i, 5);
    if (identity == "a")
      line += " GENERATED ALWAYS AS IDENTITY";
    else if (identity == "d")
      line += " GENERATED BY DEFAULT AS IDENTITY";
    else if (generated == "s" && !cols.null(i, 3))
      line += " GENERATED ALWAYS AS (" + cols.text(i, 3) + ") STORED";
    else if (!cols.null(i, 3))
      line += " DEFAULT " + cols.text(i, 3);
    if (cols.flag(i, 2)) line += " NOT NULL";
    lines.push_back(line);
    if (!cols.null(i, 6))
      comments.push_back("COMMENT ON COLUMN " + name + "." + postgres_dialect().quote_name(cols.text(i, 0)) + " IS " +
                         literal(cols.text(i, 6)) + ";");
  }
  Result cons = query(
      "SELECT conname, pg_get_constraintdef(oid, true) FROM pg_constraint WHERE conrelid = $1::oid "
      "ORDER BY contype <> 'p', contype <> 'u', conname",
      {oid});
  for (int i = 0; i < cons.rows(); ++i)
    lines.push_back("  CONSTRAINT " + postgres_dialect().quote_name(cons.text(i, 0)) + " " + cons.text(i, 1));
  std::string ddl = "CREATE TABLE " + name + " (\n";
  for (size_t i = 0; i < lines.size(); ++i) ddl += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  ddl += ");";
  Result idx = query(
      "SELECT pg_get_indexdef(ix.indexrelid) FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid "
      "WHERE ix.indrelid = $1::oid AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid = ix.indexrelid "
      "AND c.conrelid = ix.indrelid AND c.contype IN ('p', 'u', 'x')) ORDER BY i.relname",
      {oid});
  for (int i = 0; i < idx.rows(); ++i) ddl += "\n" + idx.text(i, 0) + ";";
  Result comment = query("SELECT obj_description($1::oid, 'pg_class')", {oid});
  if (!comment.null(0, 0)) ddl += "\nCOMMENT ON TABLE " + name + " IS " + literal(comment.text(0, 0)) + ";";
  for (const auto& c : comments) ddl += "\n" + c;
  return ddl;
}

TableShape PgSession::read_table(const std::string& database, const std::string& table) {
  const std::string schema = schema_or(database);
  auto found = relation(schema, table);
  if (!found) throw NotFound("Table '" + schema + "." + table + "' doesn't exist");
  TableShape shape;
  shape.columns = columns_of(found->first);
  const bool view = found->second == 'v' || found->second == 'm';
  shape.ddl = view ? view_ddl(schema, table) : table_ddl(schema, table, found->first);
  shape.indexes = index_rows(found->first, table);
  return shape;
}

std::string PgSession::view_ddl(const std::string& database, const std::string& view) {
  const std::string schema = schema_or(database);
  auto found = relation(schema, view);
  if (!found || (found->second != 'v' && found->second != 'm'))
    throw NotFound("View '" + schema + "." + view + "' doesn't exist");
  Result r = query("SELECT pg_get_viewdef($1::oid, true)", {found->first});
  std::string body = trimmed(r.text(0, 0));
  while (!body.empty() && (body.back() == ';' || body.back() == ' ' || body.back() == '\n')) body.pop_back();
  while (!body.empty() && (body.front() == ' ' || body.front() == '\n')) body.erase(0, 1);
  const std::string head = found->second == 'm' ? "CREATE MATERIALIZED VIEW " : "CREATE OR REPLACE VIEW ";
  return head + qualified({schema, view}) + " AS " + body;
}

std::string PgSession::routine_ddl(const std::string& database, const std::string& name, const std::string& type) {
  const std::string schema = schema_or(database);
  const std::string kind = sql::upper(type);
  if (kind != "PROCEDURE" && kind != "FUNCTION") throw BadRequest("Field 'routineType' must be PROCEDURE or FUNCTION");
  Result r = query(
      "SELECT pg_get_functiondef(p.oid) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = $1 AND p.proname = $2 AND p.prokind = $3 ORDER BY p.oid",
      {schema, name, kind == "PROCEDURE" ? "p" : "f"});
  if (r.rows() == 0)
    throw NotFound("Cannot read the definition of " + schema + "." + name + " (missing or not permitted)");
  std::string ddl;
  for (int i = 0; i < r.rows(); ++i) ddl += (i ? ";\n\n" : "") + trimmed(r.text(i, 0));
  return ddl;
}

SchemaShape PgSession::read_schema(const std::string& database) {
  const std::string schema = schema_or(database);
  require_usage(schema);
  SchemaShape shape;
  Result r = query(
      "SELECT c.oid, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p') ORDER BY c.relname",
      {schema});
  for (int i = 0; i < r.rows(); ++i) shape.table(r.text(i, 1)) = columns_of(r.text(i, 0));
  Result f = query(
      "SELECT cl.relname, a.attname, fcl.relname, fa.attname, c.conname FROM pg_constraint c "
      "JOIN pg_class cl ON cl.oid = c.conrelid JOIN pg_namespace n ON n.oid = cl.relnamespace "
      "JOIN pg_class fcl ON fcl.oid = c.confrelid "
      "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(col, fcol, ord) "
      "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.col "
      "JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = k.fcol "
      "WHERE c.contype = 'f' AND n.nspname = $1 ORDER BY cl.relname, c.conname, k.ord",
      {schema});
  for (int i = 0; i < f.rows(); ++i)
    shape.relationships.push_back(RelationShape{f.text(i, 0), f.text(i, 1), f.text(i, 2), f.text(i, 3), f.text(i, 4)});
  return shape;
}

// PostgreSQL's plan tree → the table steps of MySQL's EXPLAIN JSON, in the tree's order.
void plan_steps(const Json& node, Json& steps) {
  if (!node.is_object()) return;
  const std::string type = node.value("Node Type", "");
  if (node.contains("Relation Name")) {
    std::string access = "ALL", key;
    const std::string condition = node.value("Index Cond", "");
    if (type == "Index Scan" || type == "Index Only Scan") {
      key = node.value("Index Name", "");
      const bool equality_only = !condition.empty() && condition.find_first_of("<>~") == std::string::npos;
      access = condition.empty() ? "index" : equality_only ? "ref" : "range";
    } else if (type == "Bitmap Heap Scan") {
      access = "range";
      if (node.contains("Plans"))
        for (const auto& child : node["Plans"])
          if (child.contains("Index Name")) key = child["Index Name"].get<std::string>();
    } else if (type == "Tid Scan") {
      access = "const";
    }
    const Json rows = node.contains("Plan Rows") ? node["Plan Rows"] : Json(0);
    char cost[32];
    std::snprintf(cost, sizeof cost, "%.2f", node.value("Total Cost", 0.0));
    Json entry = Json{{"table_name", node.value("Alias", node["Relation Name"].get<std::string>())},
                      {"access_type", access},
                      {"rows_examined_per_scan", rows},
                      {"rows", rows},
                      {"filtered", "100.00"},
                      {"cost_info", {{"read_cost", cost}, {"prefix_cost", cost}}},
                      {"detail", type}};
    if (!key.empty()) {
      entry["key"] = key;
      entry["possible_keys"] = Json::array({key});
    }
    if (!condition.empty())
      entry["attached_condition"] = condition;
    else if (node.contains("Filter"))
      entry["attached_condition"] = node["Filter"];
    steps.push_back(Json{{"table", entry}});
  }
  if (node.contains("Plans"))
    for (const auto& child : node["Plans"]) plan_steps(child, steps);
}

Json PgSession::explain(const std::string&, const std::string& statement) {
  const MysqlFormPlan plan = read_mysql_form(statement, postgres_dialect());
  if (plan.kind == MysqlFormPlan::Kind::Error) throw QueryFailed(plan.message);
  if (plan.kind != MysqlFormPlan::Kind::Native || plan.statements.size() != 1)
    throw QueryFailed("PostgreSQL can only explain a single SELECT, INSERT, UPDATE or DELETE statement");
  Result r = run_simple("EXPLAIN (FORMAT JSON) " + plan.statements.front());
  if (r.rows() == 0) throw QueryFailed("The server returned no plan");
  const Json raw = Json::parse(r.text(0, 0));
  const Json& top = raw.at(0).at("Plan");
  Json steps = Json::array();
  plan_steps(top, steps);
  char cost[32];
  std::snprintf(cost, sizeof cost, "%.2f", top.value("Total Cost", 0.0));
  return Json{{"query_block",
               {{"select_id", 1},
                {"cost_info", {{"query_cost", cost}, {"read_cost", cost}, {"eval_cost", "0.00"}}},
                {"nested_loop", steps}}},
              {"postgres_plan", raw}};
}

}  // namespace

std::unique_ptr<Session> open_postgres_session(const ConnectionSpec& spec, const std::string& schema) {
  return std::make_unique<PgSession>(spec, schema);
}

}  // namespace zorva
