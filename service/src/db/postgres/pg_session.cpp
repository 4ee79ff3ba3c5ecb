// PostgreSQL sessions through libpq: connecting (settings, TLS, the chosen schema), the server's version
// and schemas, the reset between requests and the catalogue queries the other files run.
#include "db/postgres/pg_session.h"

#include "db/dialect.h"

#include <poll.h>

#include <stdexcept>

namespace zorva {
namespace postgres {

std::string qualified(const sql::QualifiedName& name) { return postgres_dialect().qualified(name.schema, name.name); }
std::string literal(const std::string& text) { return postgres_dialect().text_literal(text); }

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string error_text(const PGresult* result, PGconn* conn) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (!primary) return trimmed(PQerrorMessage(conn));
  std::string out = primary;
  if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) out += ". " + std::string(detail);
  if (const char* hint = PQresultErrorField(result, PG_DIAG_MESSAGE_HINT)) out += " Hint: " + std::string(hint);
  return out;
}

PgSession::PgSession(const ConnectionSpec& spec, const std::string& schema) : schema_(schema) {
  const std::string port = std::to_string(spec.port);
  const std::string dbname = spec.database.empty() ? "postgres" : spec.database;
  std::vector<const char*> keys = {"host",   "port", "dbname", "connect_timeout", "application_name", "client_encoding",
                                   "options"};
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

bool PgSession::usable() const {
  if (PQstatus(conn_) != CONNECTION_OK) return false;
  // Between requests the server has nothing to say: a backend that is ending sends its FATAL message
  // and then closes, and the close may come a moment later. Anything waiting (a notification of a
  // LISTEN left behind included) retires the session; a new one costs only a connect.
  pollfd waiting{PQsocket(conn_), POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 0;
}

PgSession::~PgSession() {
  if (conn_) PQfinish(conn_);
}

std::string PgSession::version() {
  Result r = run_simple("SHOW server_version");
  return r.rows() ? r.text(0, 0) : "";
}

Json PgSession::databases() {
  Json out = Json::array();
  Result r = run_simple(
      "SELECT nspname FROM pg_namespace WHERE nspname NOT IN ('pg_catalog', 'information_schema') "
      "AND nspname NOT LIKE 'pg\\_toast%' AND nspname NOT LIKE 'pg\\_temp\\_%' ORDER BY nspname");
  for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
  return out;
}

std::vector<std::string> PgSession::split(const std::string& script) const {
  return sql::split_statements(script, sql::Dialect::PostgreSQL);
}

bool PgSession::in_transaction() const {
  const auto status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

void PgSession::reset() {
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) exec("ROLLBACK");
  if (!dirty_) return;
  // Settings (session_replication_role, search_path, …) back to the connection's own defaults.
  exec("RESET ALL" + (schema_.empty() ? std::string() : "; " + search_path_statement()));
  dirty_ = false;
}

std::string PgSession::search_path_statement() const {
  return "SET search_path TO " + postgres_dialect().quote_name(schema_) + (schema_ == "public" ? "" : ", public");
}

void PgSession::exec(const std::string& text) {
  Result r(PQexec(conn_, text.c_str()));
  const auto status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw QueryFailed(error_text(r.get(), conn_));
}

Result PgSession::run_simple(const std::string& text) {
  Result r(PQexec(conn_, text.c_str()));
  const auto status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw QueryFailed(error_text(r.get(), conn_));
  return r;
}

Result PgSession::query(const std::string& text, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  Result r(
      PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
  const auto status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw QueryFailed(error_text(r.get(), conn_));
  return r;
}

std::string PgSession::schema_or(const std::string& database) {
  if (!database.empty()) return database;
  if (!schema_.empty()) return schema_;
  Result r = run_simple("SELECT current_schema()");
  return r.rows() && !r.null(0, 0) ? r.text(0, 0) : "public";
}

std::optional<std::pair<std::string, char>> PgSession::relation(const std::string& schema, const std::string& name) {
  Result r = query(
      "SELECT c.oid, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')",
      {schema, name});
  if (r.rows() == 0) return std::nullopt;
  return std::make_pair(r.text(0, 0), r.text(0, 1).front());
}

void PgSession::require_usage(const std::string& schema) {
  Result r = query("SELECT has_schema_privilege($1, 'USAGE')", {schema});
  if (!r.flag(0, 0)) throw QueryFailed("permission denied for schema " + schema);
}

}  // namespace postgres

std::unique_ptr<Session> open_postgres_session(const ConnectionSpec& spec, const std::string& schema) {
  return std::make_unique<postgres::PgSession>(spec, schema);
}

}  // namespace zorva
