#pragma once
// Every engine the service knows, described once: its id, the other names profiles give it (matched
// without regard to case), its kind, its default port and how its session opens. The connect path,
// the session factory and the call areas read this table; a new engine is one entry here and a folder
// of its own under db/.
#include "db/dialect.h"
#include "db/errors.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

struct ConnectionSpec;
class SqlSession;
namespace monitor {
struct EngineMonitor;
}

enum class EngineKind { Sql, KeyValue, Document };

struct EngineEntry {
  std::string id;                    // the canonical name: "sqlite", "mysql", "postgres", "redis", "mongodb"
  std::vector<std::string> aliases;  // lower case: "mariadb", "postgresql", "sqlite3", "mongo"
  std::string label;                 // as messages name it: "SQLite", "MariaDB/MySQL"
  EngineKind kind = EngineKind::Sql;
  int default_port = 0;  // 0: the database is a local file
  // The database a new profile names when it is given none: "main" (SQLite's file), "postgres",
  // "admin" (MongoDB's login database), "0" (Redis' first index); empty for a server's default.
  std::string default_database;
  const SqlDialect* dialect = nullptr;  // its SQL (SQL engines)
  // Opens a SQL session on `database` (PostgreSQL: a schema of the profile's database). Null when the
  // engine has no SQL session in this build; `no_sql` then says why.
  std::unique_ptr<SqlSession> (*open_sql)(const ConnectionSpec& spec, const std::string& database) = nullptr;
  DbError::Kind no_sql_kind = DbError::Kind::Unsupported;
  std::string no_sql;

  // The server monitor's and the health advisor's queries; null for an engine they do not serve.
  const monitor::EngineMonitor* monitor = nullptr;

  // PostgreSQL: a session connects to the profile's database and the request's `database` names a
  // schema in it.
  bool database_is_schema = false;

  bool file_based() const { return default_port == 0; }
};

// The entry whose id or alias is `type` (any case); null for a name no engine has.
const EngineEntry* find_engine(std::string_view type);
// The entry for an id a session reports (`Session::engine()`); throws for an unknown id.
const EngineEntry& engine_entry(std::string_view id);
// The canonical id of `type`, or `type` in lower case when no engine has that name.
std::string engine_id(std::string_view type);
const std::vector<EngineEntry>& engines();

}  // namespace zorva
