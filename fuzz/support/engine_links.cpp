// The engine registry's entries (db/<engine>/<engine>_engine.cpp) name each engine's session opener,
// monitor and writers; the fuzz targets read only the registry's facts (ids, aliases, ports, default
// databases), so these stand in for the drivers and writers, which the fuzz build does not compile.
// Nothing here is ever called by a target.
#include "db/engine.h"
#include "db/engine_registry.h"
#include "db/monitor.h"

#include <stdexcept>

namespace zorva {

namespace {
[[noreturn]] void no_driver() { throw std::logic_error("the fuzz build has no database drivers"); }
}  // namespace

std::unique_ptr<Session> open_sqlite_session(const std::string&) { no_driver(); }
std::unique_ptr<Session> open_mysql_session(const ConnectionSpec&, const std::string&) { no_driver(); }
std::unique_ptr<Session> open_postgres_session(const ConnectionSpec&, const std::string&) { no_driver(); }
std::unique_ptr<DbConnection> open_redis_profile(const Json&, const std::string&) { no_driver(); }
std::unique_ptr<DbConnection> open_mongo_profile(const Json&, const std::string&) { no_driver(); }

namespace monitor {
extern const EngineMonitor kMysqlMonitor{};
extern const EngineMonitor kPgMonitor{};
extern const EngineMonitor kSqliteMonitor{};
}  // namespace monitor

namespace ddl {
const TableDdlWriter& mysql_table_ddl() { no_driver(); }
const TableDdlWriter& sqlite_table_ddl() { no_driver(); }
const TableDdlWriter& postgres_table_ddl() { no_driver(); }
}  // namespace ddl

namespace compare {
const SchemaSyncWriter& mysql_schema_sync() { no_driver(); }
const SchemaSyncWriter& sqlite_schema_sync() { no_driver(); }
const SchemaSyncWriter& postgres_schema_sync() { no_driver(); }
}  // namespace compare

namespace dumping {
const DumpWriter& mysql_dump() { no_driver(); }
const DumpWriter& sqlite_dump() { no_driver(); }
const DumpWriter& postgres_dump() { no_driver(); }
}  // namespace dumping

}  // namespace zorva
