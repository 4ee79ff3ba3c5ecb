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
  Json key = Json::array({type, host, port, user, password, file_path, database, ssl, remote, tunnel, file_loader});
  return dump_json(key);
}

SessionLease::SessionLease(SessionCache* cache, std::string key, std::unique_ptr<Session> session, bool tab_session)
    : cache_(cache), key_(std::move(key)), session_(std::move(session)), tab_session_(tab_session) {}

SessionLease::~SessionLease() {
  if (!session_ || !cache_) return;
  if (tab_session_) {
    cache_->give_back_tab(key_, std::move(session_), discard_);
    return;
  }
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

namespace {

// The database a session opens on. PostgreSQL: the profile's database is the one to connect to (part of the
// profile's key), and `database` picks a schema in it.
std::string session_database(const ConnectionSpec& spec, const std::string& database) {
  const EngineEntry& engine = engine_entry(spec.type);
  return engine.file_based() ? "" : (database.empty() && !engine.database_is_schema ? spec.database : database);
}

// A tab session's key: the tab's id, then where its statements go. The id comes first so that a tab's
// sessions lie together.
constexpr char kTabSeparator = '\x1f';

bool belongs_to(const std::string& key, const std::string& tab) {
  return key.size() > tab.size() && key.compare(0, tab.size(), tab) == 0 && key[tab.size()] == kTabSeparator;
}

std::string minutes_text(std::chrono::seconds idle) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(idle).count();
  return minutes >= 1 ? std::to_string(minutes) + " minute(s)" : std::to_string(idle.count()) + " second(s)";
}

}  // namespace

SessionLease SessionCache::acquire(const Json& profile, const std::string& database) {
  const ConnectionSpec spec = connection_spec(profile);
  const std::string db = session_database(spec, database);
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

SessionLease SessionCache::acquire_loader(const Json& profile, const std::string& database) {
  ConnectionSpec spec = connection_spec(profile);
  spec.file_loader = true;
  const std::string db = session_database(spec, database);
  SessionLease lease(this, spec.cache_key() + "|" + db, open_session(spec, db));
  lease.discard();
  return lease;
}

void SessionCache::give_back(const std::string& key, std::unique_ptr<Session> session) {
  std::lock_guard lock(mutex_);
  auto& list = idle_[key];
  if (list.size() >= 4) return;  // enough spares; this one closes
  list.push_back(Idle{std::move(session), std::chrono::steady_clock::now()});
}

void SessionCache::set_tab_limits(TabSessionLimits limits) {
  std::lock_guard lock(mutex_);
  tab_limits_ = limits;
}

void SessionCache::sweep_tabs(std::chrono::steady_clock::time_point now,
                              std::vector<std::unique_ptr<Session>>& closed) {
  for (auto it = tabs_.begin(); it != tabs_.end();) {
    if (it->second.busy || now - it->second.used <= tab_limits_.idle) {
      ++it;
      continue;
    }
    ended_[it->first] = "This query tab's session was closed after " + minutes_text(tab_limits_.idle) + " without use" +
                        (it->second.session->in_transaction() ? "; its open transaction was rolled back" : "") +
                        ". Run again to open a new session.";
    closed.push_back(std::move(it->second.session));
    it = tabs_.erase(it);
  }
  // Notes of tabs that never ran again are kept only as long as a session would be.
  while (ended_.size() > 4 * tab_limits_.max_open + 64) ended_.erase(ended_.begin());
}

SessionLease SessionCache::acquire_tab(const std::string& tab, const Json& profile, const std::string& database) {
  const ConnectionSpec spec = connection_spec(profile);
  const std::string db = session_database(spec, database);
  const std::string key = tab + kTabSeparator + spec.cache_key() + "|" + db;
  std::vector<std::unique_ptr<Session>> closed;  // closed once the lock is let go (a close talks to the server)
  std::unique_lock lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  sweep_tabs(now, closed);
  if (auto ended = ended_.find(key); ended != ended_.end()) {
    const std::string why = ended->second;
    ended_.erase(ended);
    lock.unlock();
    throw TabSessionEnded(why);
  }
  if (auto it = tabs_.find(key); it != tabs_.end()) {
    TabEntry& entry = it->second;
    if (entry.busy) throw BadRequest("This query tab is still running a statement");
    if (!entry.session->usable()) {
      closed.push_back(std::move(entry.session));
      tabs_.erase(it);
      lock.unlock();
      throw TabSessionEnded(
          "The server ended this query tab's session (it was restarted, or the session was killed); its open "
          "transaction, session settings and temporary tables are gone. Run again to open a new session.");
    }
    entry.busy = true;
    entry.used = now;
    return SessionLease(this, key, std::move(entry.session), true);
  }
  // The tab moved to another connection or database: its sessions elsewhere close, unless one holds a
  // transaction, which the user ends first (closing would roll it back unasked).
  for (auto it = tabs_.lower_bound(tab); it != tabs_.end() && belongs_to(it->first, tab);) {
    if (!it->second.busy && it->second.session->usable() && it->second.session->in_transaction())
      throw BadRequest(
          "This query tab has a transaction open on another connection or database: switch back to it and run "
          "COMMIT or ROLLBACK first");
    ++it;
  }
  for (auto it = tabs_.lower_bound(tab); it != tabs_.end() && belongs_to(it->first, tab);) {
    if (it->second.busy) {
      ++it;
      continue;
    }
    closed.push_back(std::move(it->second.session));
    it = tabs_.erase(it);
  }
  if (tabs_.size() >= tab_limits_.max_open)
    throw BadRequest("Too many query tab sessions are open (" + std::to_string(tab_limits_.max_open) +
                     "): close query tabs you no longer need");
  tabs_[key] = TabEntry{nullptr, true, false, now};  // taken while it opens: a second run waits its turn
  lock.unlock();
  try {
    return SessionLease(this, key, open_session(spec, db), true);
  } catch (...) {
    std::lock_guard again(mutex_);
    tabs_.erase(key);
    throw;
  }
}

void SessionCache::give_back_tab(const std::string& key, std::unique_ptr<Session> session, bool lost) {
  std::unique_lock lock(mutex_);
  auto it = tabs_.find(key);
  if (it == tabs_.end()) return;  // the tab was closed meanwhile: the session closes here
  if (lost || it->second.closing) {
    tabs_.erase(it);
    lock.unlock();
    session.reset();
    return;
  }
  it->second.session = std::move(session);
  it->second.busy = false;
  it->second.used = std::chrono::steady_clock::now();
}

std::size_t SessionCache::close_tab(const std::string& tab) {
  std::vector<std::unique_ptr<Session>> closed;
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    for (auto it = tabs_.lower_bound(tab); it != tabs_.end() && belongs_to(it->first, tab);) {
      ++count;
      if (it->second.busy) {
        it->second.closing = true;
        ++it;
        continue;
      }
      closed.push_back(std::move(it->second.session));
      it = tabs_.erase(it);
    }
    for (auto it = ended_.lower_bound(tab); it != ended_.end() && belongs_to(it->first, tab);) it = ended_.erase(it);
  }
  return count;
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
