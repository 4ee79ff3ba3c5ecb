#include "db/dialect.h"

#include "db/engine.h"
#include "db/engine_registry.h"
#include "sql/literals.h"
#include "sql/statement_cursor.h"

namespace zorva {

std::string SqlDialect::quote_name(std::string_view name) const { return sql::quote_with(name, '"'); }

std::string SqlDialect::rename_table(const std::string& from, std::string_view to) const {
  return "ALTER TABLE " + from + " RENAME TO " + quote_name(to);
}

std::string SqlDialect::limit_offset(std::int64_t limit, std::int64_t offset) const {
  return "LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
}

std::string SqlDialect::text_literal(std::string_view text) const { return sql::text_literal(text, false); }

std::string SqlDialect::qualified(std::string_view schema, std::string_view name) const {
  return schema.empty() ? quote_name(name) : quote_name(schema) + "." + quote_name(name);
}

const SqlDialect& sql_dialect(std::string_view engine_id) {
  const EngineEntry& engine = engine_entry(engine_id);
  if (!engine.dialect) throw Unsupported(engine.label + " has no SQL dialect");
  return *engine.dialect;
}

const SqlDialect& dialect_of(const SqlSession& session) { return sql_dialect(session.engine()); }

}  // namespace zorva
