// How PostgreSQL sessions open and which of the service's tools serve the engine, joined to its
// registry entry (pg_engine.cpp).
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

void postgres_attach(EngineEntry& entry) {
  entry.open_sql = open_postgres_session;
  entry.monitor = &monitor::kPgMonitor;
  entry.table_ddl = ddl::postgres_table_ddl;
  entry.schema_sync = compare::postgres_schema_sync;
  entry.dump = dumping::postgres_dump;
}

}  // namespace zorva
