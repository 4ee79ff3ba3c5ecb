// How MariaDB/MySQL sessions open and which of the service's tools serve the engine, joined to its
// registry entry (mysql_engine.cpp).
#include "db/engine.h"
#include "db/engines.h"
#include "db/monitor.h"

namespace zorva {

// mysql_session.cpp
std::unique_ptr<Session> open_mysql_session(const ConnectionSpec& spec, const std::string& database);
namespace monitor {
extern const EngineMonitor kMysqlMonitor;  // mysql_monitor.cpp
}  // namespace monitor
namespace ddl {
const TableDdlWriter& mysql_table_ddl();  // mysql_ddl.cpp
}  // namespace ddl
namespace compare {
const SchemaSyncWriter& mysql_schema_sync();  // mysql_sync.cpp
}  // namespace compare
namespace dumping {
const DumpWriter& mysql_dump();  // mysql_dump.cpp
}  // namespace dumping

void mysql_attach(EngineEntry& entry) {
  entry.open_sql = open_mysql_session;
  entry.monitor = &monitor::kMysqlMonitor;
  entry.table_ddl = ddl::mysql_table_ddl;
  entry.schema_sync = compare::mysql_schema_sync;
  entry.dump = dumping::mysql_dump;
}

}  // namespace zorva
