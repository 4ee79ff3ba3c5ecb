// PostgreSQL's entry in the engine registry: a server whose sessions connect to the profile's database,
// the request's database naming a schema in it.
#include "db/engine.h"
#include "db/engines.h"
#include "db/monitor.h"

namespace zorva {

// pg_session.cpp: `schema` is the front end's database, a schema of the profile's PostgreSQL database ("" = none
// chosen).
std::unique_ptr<Session> open_postgres_session(const ConnectionSpec& spec, const std::string& schema);
namespace monitor {
extern const EngineMonitor kPgMonitor;  // pg_monitor.cpp
}  // namespace monitor
namespace ddl {
const TableDdlWriter& postgres_table_ddl();  // pg_ddl.cpp
}  // namespace ddl
namespace compare {
const SchemaSyncWriter& postgres_schema_sync();  // pg_sync.cpp
}  // namespace compare
namespace dumping {
const DumpWriter& postgres_dump();  // pg_dump.cpp
}  // namespace dumping

EngineEntry postgres_engine() {
  EngineEntry e;
  e.id = "postgres";
  e.aliases = {"postgresql"};
  e.label = "PostgreSQL";
  e.capabilities = static_cast<unsigned>(Capability::Sql);
  e.default_port = 5432;
  e.default_database = "postgres";
  e.dialect = &postgres_dialect();
  e.open_sql = open_postgres_session;
  e.monitor = &monitor::kPgMonitor;
  e.database_is_schema = true;
  e.table_ddl = ddl::postgres_table_ddl;
  e.schema_sync = compare::postgres_schema_sync;
  e.dump = dumping::postgres_dump;
  return e;
}

}  // namespace zorva
