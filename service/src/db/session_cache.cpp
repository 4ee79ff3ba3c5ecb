#include "db/engine.h"

#include "common/idle_pool.h"
#include "ssh/tunnel.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace zorva {

std::string ConnectionSpec::cache_key() const {
  // Secrets are part of the key (a changed password must not reuse an old session); the key never
  // leaves the process.
  Json key = Json::array({type, host, port, user, password, file_path, ssl});
  return dump_json(key);
}

ConnectionSpec connection_spec(const Json& profile) {
  if (!profile.is_object()) throw bad_request("A connection profile (JSON object) is required");
  ConnectionSpec spec;
  std::string type = text_field(profile, "type");
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (type == "mariadb") type = "mysql";
  if (type == "postgresql") type = "postgres";
  spec.type = type;
  if (type == "sqlite") {
    spec.file_path = text_field(profile, "filePath");
    if (spec.file_path.empty()) spec.file_path = text_field(profile, "database");
    if (spec.file_path.empty()) throw bad_request("A SQLite connection needs a file path");
    if (spec.file_path.rfind("~/", 0) == 0) {
      const char* home = std::getenv("HOME");
      if (home) spec.file_path = std::string(home) + spec.file_path.substr(1);
    }
    return spec;
  }
  if (type == "mysql" || type == "postgres") {
    spec.host = text_field(profile, "host", "127.0.0.1");
    if (spec.host.empty()) spec.host = "127.0.0.1";
    spec.port = static_cast<int>(int_field(profile, "port", type == "postgres" ? 5432 : 3306));
    if (spec.port <= 0 || spec.port > 65535) throw bad_request("Port must be between 1 and 65535");
    spec.user = text_field(profile, "user");
    if (spec.user.empty()) spec.user = text_field(profile, "username");
    spec.password = text_field(profile, "password");
    spec.database = text_field(profile, "database");
    spec.ssl = bool_field(profile, "ssl", false);
    if (bool_field(profile, "useSsh", false)) {  // through a local forward over the profile's SSH host
      const ssh::Endpoint local = ssh::local_forward(profile, ssh::Endpoint{spec.host, spec.port});
      spec.host = local.host;
      spec.port = local.port;
    }
    return spec;
  }
  if (type == "mssql") throw ApiError(501, "SQL Server is not supported by this service build");
  if (type == "mongodb" || type == "mongo")
    throw bad_request("A MongoDB connection does not run SQL: its collections are read through the MongoDB calls");
  if (type == "redis") throw ApiError(501, "Redis is not available in this service build yet");
  if (type.empty()) throw bad_request("The connection profile has no engine type");
  throw bad_request("Unknown connection type: " + type);
}

std::unique_ptr<Session> open_session(const ConnectionSpec& spec, const std::string& database) {
  if (spec.type == "sqlite") return open_sqlite_session(spec.file_path);
  if (spec.type == "postgres") return open_postgres_session(spec, database);
  return open_mysql_session(spec, database);
}

SessionLease::SessionLease(SessionCache* cache, std::string key, std::unique_ptr<Session> session)
    : cache_(cache), key_(std::move(key)), session_(std::move(session)) {}

SessionLease::~SessionLease() {
  if (!session_ || !cache_) return;
  if (discard_) return;
  try {
    session_->reset();
  } catch (const std::exception& error) {
    std::cerr << "zorvasql-backend: dropping a session that could not be reset: " << error.what() << std::endl;
    return;
  }
  cache_->give_back(key_, std::move(session_));
}

SessionLease SessionCache::acquire(const Json& profile, const std::string& database) {
  const ConnectionSpec spec = connection_spec(profile);
  // PostgreSQL: the profile's database is the one to connect to, and `database` picks a schema in it.
  const std::string db =
      spec.type == "sqlite" ? "" : (database.empty() && spec.type != "postgres" ? spec.database : database);
  const std::string key = spec.cache_key() + "|" + db;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    // Sessions idle for more than five minutes are closed.
    sweep_idle(idle_, now, std::chrono::minutes(5));
    auto it = idle_.find(key);
    while (it != idle_.end() && !it->second.empty()) {
      std::unique_ptr<Session> session = std::move(it->second.back().session);
      it->second.pop_back();
      if (session->usable()) return SessionLease(this, key, std::move(session));
    }
  }
  return SessionLease(this, key, open_session(spec, db));
}

void SessionCache::give_back(const std::string& key, std::unique_ptr<Session> session) {
  std::lock_guard lock(mutex_);
  auto& list = idle_[key];
  if (list.size() >= 4) return;  // enough spares; this one closes
  list.push_back(Idle{std::move(session), std::chrono::steady_clock::now()});
}

std::string base_type(const std::string& declared) {
  std::string base = declared.substr(0, declared.find('('));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
  return base;
}

std::string lower_text(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

StatementResult made_up_rows(const std::vector<std::string>& columns, const std::vector<std::vector<Json>>& values) {
  StatementResult result;
  result.has_rows = true;
  for (const auto& c : columns) result.fields.push_back(Field{c, "VARCHAR", "varchar"});
  for (const auto& row : values) {
    Json object = Json::object();
    for (size_t i = 0; i < columns.size(); ++i) object[columns[i]] = row[i];
    result.rows.push_back(object);
  }
  result.row_count = static_cast<std::int64_t>(result.rows.size());
  return result;
}

}  // namespace zorva

namespace zorva {

Json test_connection(const Json& profile) {
  const ConnectionSpec spec = connection_spec(profile);
  auto session = open_session(spec, spec.type == "postgres" ? "" : spec.database);
  return Json{{"success", true}, {"version", session->version()}};
}

}  // namespace zorva
