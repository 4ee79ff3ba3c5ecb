// PostgreSQL's entry in the engine registry: a server whose sessions connect to the profile's database,
// the request's database naming a schema in it.
#include "db/engines.h"

namespace zorva {

EngineEntry postgres_engine() {
  EngineEntry e;
  e.id = "postgres";
  e.aliases = {"postgresql"};
  e.label = "PostgreSQL";
  e.capabilities = static_cast<unsigned>(Capability::Sql);
  e.default_port = 5432;
  e.default_database = "postgres";
  e.dialect = &postgres_dialect();
  e.database_is_schema = true;
  return e;
}

}  // namespace zorva
