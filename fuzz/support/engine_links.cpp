// The engine registry names each engine's session opener and monitor; the fuzz targets read only the
// registry's facts (ids, aliases, ports, default databases), so these stand in for the drivers, which
// the fuzz build does not compile. Nothing here is ever called by a target.
#include "db/engine.h"
#include "monitor/monitor.h"

#include <stdexcept>

namespace zorva {

namespace {
[[noreturn]] void no_driver() { throw std::logic_error("the fuzz build has no database drivers"); }
}  // namespace

std::unique_ptr<Session> open_sqlite_session(const std::string&) { no_driver(); }
std::unique_ptr<Session> open_mysql_session(const ConnectionSpec&, const std::string&) { no_driver(); }
std::unique_ptr<Session> open_postgres_session(const ConnectionSpec&, const std::string&) { no_driver(); }

namespace monitor {
const EngineMonitor kMysqlMonitor{};
const EngineMonitor kPgMonitor{};
const EngineMonitor kSqliteMonitor{};
}  // namespace monitor

}  // namespace zorva
