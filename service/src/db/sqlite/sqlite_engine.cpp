// SQLite's entry in the engine registry: a local file, opened as a SQL session.
#include "db/engines.h"

namespace zorva {

EngineEntry sqlite_engine() {
  EngineEntry e;
  e.id = "sqlite";
  e.aliases = {"sqlite3"};
  e.label = "SQLite";
  e.capabilities = static_cast<unsigned>(Capability::Sql);
  e.default_port = 0;
  e.default_database = "main";
  e.dialect = &sqlite_dialect();
  return e;
}

}  // namespace zorva
