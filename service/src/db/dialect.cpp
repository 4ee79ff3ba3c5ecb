#include "db/dialect.h"

#include "db/engine.h"
#include "db/engine_registry.h"

namespace zorva {

const SqlDialect& sql_dialect(std::string_view engine_id) {
  const EngineEntry& engine = engine_entry(engine_id);
  if (!engine.dialect) throw Unsupported(engine.label + " has no SQL dialect");
  return *engine.dialect;
}

const SqlDialect& dialect_of(const SqlSession& session) { return sql_dialect(session.engine()); }

}  // namespace zorva
