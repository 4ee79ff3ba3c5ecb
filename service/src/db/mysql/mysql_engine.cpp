// MariaDB/MySQL's entry in the engine registry: a server, opened as a SQL session.
#include "db/engines.h"

namespace zorva {

EngineEntry mysql_engine() {
  EngineEntry e;
  e.id = "mysql";
  e.aliases = {"mariadb"};
  e.label = "MySQL";
  e.capabilities = static_cast<unsigned>(Capability::Sql);
  e.default_port = 3306;
  e.dialect = &mysql_dialect();
  e.front_end_form = true;
  return e;
}

}  // namespace zorva
