// SQLite's entry in the engine registry: a local file, opened as a SQL session.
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

EngineEntry sqlite_engine() {
  EngineEntry e;
  e.id = "sqlite";
  e.aliases = {"sqlite3"};
  e.label = "SQLite";
  e.capabilities = static_cast<unsigned>(Capability::Sql);
  e.default_port = 0;
  e.default_database = "main";
  e.dialect = &sqlite_dialect();
  e.open_sql = open_sqlite;
  e.monitor = &monitor::kSqliteMonitor;
  e.table_ddl = ddl::sqlite_table_ddl;
  e.schema_sync = compare::sqlite_schema_sync;
  e.dump = dumping::sqlite_dump;
  return e;
}

}  // namespace zorva
