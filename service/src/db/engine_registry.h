#pragma once
// Every engine the service knows, described once: its id, the other names profiles give it (matched
// without regard to case), the capabilities its sessions offer, its default port and how its session
// opens. The connect path, the session factory and the call areas read this table and ask it for the
// capability they need; none of them names an engine. A new engine is a folder of its own under db/
// and its name in the build's engine list (service/engines.cmake), from which the build writes the list
// of entries (db/engines.h).
#include "common/json.h"
#include "db/connection.h"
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
namespace ddl {
class TableDdlWriter;
}
namespace compare {
class SchemaSyncWriter;
}
namespace dumping {
class DumpWriter;
}

struct EngineEntry {
  std::string id;                    // the canonical name: "sqlite", "mysql", "postgres", "redis", "mongodb"
  std::vector<std::string> aliases;  // lower case: "mariadb", "postgresql", "sqlite3", "mongo"
  std::string label;                 // as messages name it: "SQLite", "MySQL" (the page shows the same)
  unsigned capabilities = 0;         // the Capability bits its sessions offer; none: nothing opens in this build
  int default_port = 0;              // 0: the database is a local file
  // The database a new profile names when it is given none: "main" (SQLite's file), "postgres",
  // "admin" (MongoDB's login database), "0" (Redis' first index); empty for a server's default.
  std::string default_database;
  const SqlDialect* dialect = nullptr;  // its SQL (SQL engines)
  // Opens a SQL session on `database` (PostgreSQL: a schema of the profile's database).
  std::unique_ptr<SqlSession> (*open_sql)(const ConnectionSpec& spec, const std::string& database) = nullptr;
  // Opens a session of an engine that is not reached through ConnectionSpec (key-value, document) for a
  // profile whose secrets are filled in, on `database` ("" = the profile's own).
  std::unique_ptr<DbConnection> (*open)(const Json& profile, const std::string& database) = nullptr;
  // Why nothing opens, for an engine without capabilities in this build.
  DbError::Kind unavailable_kind = DbError::Kind::Unsupported;
  std::string unavailable;

  // The server monitor's and the health advisor's queries; null for an engine they do not serve.
  const monitor::EngineMonitor* monitor = nullptr;
  // The table designer's CREATE and ALTER TABLE writer; null for an engine the designer does not serve.
  const ddl::TableDdlWriter& (*table_ddl)() = nullptr;
  // The schema comparison's statements for a target of this engine; null for an engine it does not serve.
  const compare::SchemaSyncWriter& (*schema_sync)() = nullptr;
  // The SQL dump's writer; null for an engine the dump job does not serve.
  const dumping::DumpWriter& (*dump)() = nullptr;

  // The engine whose SQL the front end writes (MySQL's form): the designer writes its DDL when a
  // request names no engine.
  bool front_end_form = false;

  // PostgreSQL: a session connects to the profile's database and the request's `database` names a
  // schema in it.
  bool database_is_schema = false;

  bool file_based() const { return default_port == 0; }
  bool can(Capability capability) const { return (capabilities & static_cast<unsigned>(capability)) != 0; }
};

// The entry whose id or alias is `type` (any case); null for a name no engine has.
const EngineEntry* find_engine(std::string_view type);
// The entry for an id a session reports (`Session::engine()`); throws for an unknown id.
const EngineEntry& engine_entry(std::string_view id);
// The canonical id of `type`, or `type` in lower case when no engine has that name.
std::string engine_id(std::string_view type);
const std::vector<EngineEntry>& engines();
// The engine whose form the front end's SQL is written in (front_end_form).
const EngineEntry& front_end_engine();

// The engine of a profile's `type`; refuses a profile without one or with a name no engine has.
const EngineEntry& profile_engine(const Json& profile);
// Refuses, with the one message every call gives, an engine that lacks `capability` (an engine with
// no sessions at all in this build says why).
void require_capability(const EngineEntry& engine, Capability capability);

// A session of the profile's engine (secrets filled in) on `database` ("" = the profile's own), of
// whatever capability the engine has.
std::unique_ptr<DbConnection> open_connection(const Json& profile, const std::string& database);
// A session that offers the capability `Interface` stands for (KeyValueSession, DocumentSession);
// a profile whose engine lacks it is refused before anything opens.
template <typename Interface>
std::unique_ptr<Interface> open_capability(const Json& profile, const std::string& database) {
  require_capability(profile_engine(profile), Interface::kCapability);
  std::unique_ptr<DbConnection> connection = open_connection(profile, database);
  auto* session = dynamic_cast<Interface*>(connection.get());
  if (!session) throw Unsupported("The session opened does not offer the capability its engine names");
  connection.release();
  return std::unique_ptr<Interface>(session);
}

}  // namespace zorva
