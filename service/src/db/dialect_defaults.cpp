// The standard-SQL answers every dialect starts from (db/dialect.h), apart from the engine registry so
// that the reader of MySQL-form statements and its fuzz target need no engine.
#include "db/dialect.h"

#include "sql/literals.h"

namespace zorva {

std::string SqlDialect::quote_name(std::string_view name) const { return sql::quote_with(name, '"'); }

std::string SqlDialect::rename_table(const std::string& from, std::string_view to) const {
  return "ALTER TABLE " + from + " RENAME TO " + quote_name(to);
}

std::string SqlDialect::limit_offset(std::string_view limit, std::string_view offset) const {
  return "LIMIT " + std::string(limit) + " OFFSET " + std::string(offset);
}

std::string SqlDialect::limit_offset(std::int64_t limit, std::int64_t offset) const {
  return limit_offset(std::to_string(limit), std::to_string(offset));
}

std::string SqlDialect::text_literal(std::string_view text) const { return sql::text_literal(text, false); }

std::string SqlDialect::qualified(std::string_view schema, std::string_view name) const {
  return schema.empty() ? quote_name(name) : quote_name(schema) + "." + quote_name(name);
}

std::string MysqlFormDialect::information_schema_view(std::string_view) const { return ""; }

std::string MysqlFormDialect::limited_write(const std::string&, const std::string&, const std::string&,
                                            const std::string&, const std::string&) const {
  return "";
}

}  // namespace zorva
