#pragma once
// Each SQL engine's own SQL for the intents the service writes itself: quoting a name, switching
// foreign-key checks, renaming a table, a page of rows, a text literal. Callers that write native SQL
// for an engine ask its dialect instead of knowing the engine; the dialect of an engine comes from the
// engine registry.
#include "sql/lexer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorva {

class SqlSession;

// The defaults are standard SQL ("…" names, ALTER TABLE … RENAME TO, LIMIT … OFFSET, '' in text);
// an engine overrides where it differs.
class SqlDialect {
 public:
  virtual ~SqlDialect() = default;
  virtual sql::Dialect lexical() const = 0;  // how a script of this engine splits into statements
  // A name in the engine's quotes, an inner quote doubled.
  virtual std::string quote_name(std::string_view name) const;
  // `schema.name`, each part quoted; the name alone when `schema` is empty.
  std::string qualified(std::string_view schema, std::string_view name) const;
  // The statement that turns the session's foreign-key checks off or on; "" when the engine has no
  // such switch (PostgreSQL checks each statement).
  virtual std::string foreign_key_checks(bool on) const = 0;
  // Renames `from` (quoted or qualified already) to the bare name `to`.
  virtual std::string rename_table(const std::string& from, std::string_view to) const;
  // The clause that reads `limit` rows after skipping `offset`.
  virtual std::string limit_offset(std::int64_t limit, std::int64_t offset) const;
  // 'text' with a quote doubled; the MySQL family also escapes a backslash and NUL.
  virtual std::string text_literal(std::string_view text) const;
};

// Each SQL engine's dialect (db/<engine>/dialect.cpp).
const SqlDialect& mysql_dialect();
const SqlDialect& sqlite_dialect();
const SqlDialect& postgres_dialect();

// The dialect of an engine id ("sqlite", "mysql", "postgres"); throws Unsupported for an engine without one.
const SqlDialect& sql_dialect(std::string_view engine_id);
// The dialect of the session's engine.
const SqlDialect& dialect_of(const SqlSession& session);

}  // namespace zorva
