// MariaDB/MySQL's entry in the engine registry: a server, opened as a SQL session.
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

EngineEntry mysql_engine() {
  EngineEntry e;
  e.id = "mysql";
  e.aliases = {"mariadb"};
  e.label = "MariaDB/MySQL";
  e.capabilities = static_cast<unsigned>(Capability::Sql);
  e.default_port = 3306;
  e.dialect = &mysql_dialect();
  e.open_sql = open_mysql_session;
  e.monitor = &monitor::kMysqlMonitor;
  e.front_end_form = true;
  e.table_ddl = ddl::mysql_table_ddl;
  e.schema_sync = compare::mysql_schema_sync;
  e.dump = dumping::mysql_dump;
  return e;
}

}  // namespace zorva
