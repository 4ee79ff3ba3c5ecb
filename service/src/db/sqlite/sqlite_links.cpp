// How SQLite sessions open and which of the service's tools serve the engine, joined to its
// registry entry (sqlite_engine.cpp).
#include "db/engine.h"
#include "db/engines.h"
#include "db/monitor.h"

namespace zorva {

std::unique_ptr<Session> open_sqlite_session(const std::string& path);  // sqlite_session.cpp
namespace monitor {
extern const EngineMonitor kSqliteMonitor;  // sqlite_monitor.cpp
}  // namespace monitor
namespace ddl {
const TableDdlWriter& sqlite_table_ddl();  // sqlite_ddl.cpp
}  // namespace ddl
namespace compare {
const SchemaSyncWriter& sqlite_schema_sync();  // sqlite_sync.cpp
}  // namespace compare
namespace dumping {
const DumpWriter& sqlite_dump();  // sqlite_dump.cpp
}  // namespace dumping
namespace {

std::unique_ptr<SqlSession> open_sqlite(const ConnectionSpec& spec, const std::string&) {
  return open_sqlite_session(spec.file_path);
}

}  // namespace

void sqlite_attach(EngineEntry& entry) {
  entry.open_sql = open_sqlite;
  entry.monitor = &monitor::kSqliteMonitor;
  entry.table_ddl = ddl::sqlite_table_ddl;
  entry.schema_sync = compare::sqlite_schema_sync;
  entry.dump = dumping::sqlite_dump;
}

}  // namespace zorva
