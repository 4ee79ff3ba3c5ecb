#include "db/engine.h"
#include "db/engine_registry.h"

#include "common/idle_pool.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace zorva {

std::string ConnectionSpec::cache_key() const {
  // Secrets are part of the key (a changed password must not reuse an old session); the key never
  // leaves the process.
  Json key = Json::array({type, host, port, user, password, file_path, database, ssl, remote, tunnel});
  return dump_json(key);
}

SessionLease::SessionLease(SessionCache* cache, std::string key, std::unique_ptr<Session> session)
    : cache_(cache), key_(std::move(key)), session_(std::move(session)) {}

SessionLease::~SessionLease() {
  if (!session_ || !cache_) return;
  if (discard_) return;
  session_->sql_source = SqlSource::User;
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
  // PostgreSQL: the profile's database is the one to connect to (part of the profile's key), and
  // `database` picks a schema in it.
  const EngineEntry& engine = engine_entry(spec.type);
  const std::string db =
      engine.file_based() ? "" : (database.empty() && !engine.database_is_schema ? spec.database : database);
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

StatementResult table_list_rows(const std::string& schema, const std::string& pattern, bool full,
                                const std::vector<ListedTable>& tables) {
  std::vector<std::string> columns = {"Tables_in_" + schema + (pattern.empty() ? "" : " (" + pattern + ")")};
  if (full) columns.emplace_back("Table_type");
  std::vector<std::vector<Json>> rows;
  rows.reserve(tables.size());
  for (const auto& table : tables) {
    rows.push_back({Json(table.name)});
    if (full) rows.back().emplace_back(table.view ? "VIEW" : "BASE TABLE");
  }
  return made_up_rows(columns, rows);
}

}  // namespace zorva
