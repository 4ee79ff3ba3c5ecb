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

// The kinds of column type the service writes in DDL of its own (schema sync); each dialect names them.
enum class TypeFamily { Boolean, Integer, SmallInt, BigInt, Double, Decimal, Text, Blob, Date, Time, DateTime };

// A column known only from its values (a file to import into a new table): what every value looks like.
enum class InferredKind { Integer, BigNumber, Decimal, Date, DateTime, ShortText, LongText };
struct InferredColumn {
  InferredKind kind = InferredKind::ShortText;
  int precision = 0;  // Decimal and BigNumber: digits in all
  int scale = 0;      // Decimal: digits after the point
  std::size_t max_length = 0;
};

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
  // 'text' with a quote doubled; the MySQL family also escapes a backslash and NUL; SQLite, which
  // reads statement text only up to a NUL, writes text holding one as CAST(X'…' AS TEXT).
  std::string text_literal(std::string_view text) const;
  virtual void append_text_literal(std::string& out, std::string_view text) const;
  // Whether a backslash in '…' escapes the next character (the MySQL family).
  bool backslash_escapes() const { return lexical() == sql::Dialect::MySQL; }

  // Generated DDL (schema sync, a new table for an import, the table designer's preview).
  // The type the engine declares for a family (the standard names by default).
  virtual std::string type_name(TypeFamily family) const;
  // The type a new column gets from the values it will hold.
  virtual std::string inferred_type(const InferredColumn& column) const;
  // A TRUE or FALSE default as the engine writes it.
  virtual std::string boolean_literal(bool value) const { return value ? "TRUE" : "FALSE"; }
  // Whether declared integer types carry a display width that says nothing of the values (int(11)).
  virtual bool integer_display_widths() const { return false; }
  // The schema every name of the session lives in whatever database the request names (SQLite:
  // "main", the opened file); empty when the request's database is the schema.
  virtual std::string fixed_schema() const { return ""; }

  // Scripts and batches run in one transaction.
  // The statement that opens one, and the one that puts the session back after COMMIT or ROLLBACK
  // ("" when nothing is to be put back).
  virtual std::string begin_batch() const { return "BEGIN"; }
  virtual std::string end_batch() const { return ""; }
  // Whether a failed statement ends the whole transaction (PostgreSQL): a run that goes on after
  // errors sets a savepoint before each statement.
  virtual bool error_aborts_transaction() const { return false; }
  // Whether statements such as CREATE or DROP commit by themselves, so that a rollback keeps them.
  virtual bool ddl_commits() const { return false; }
  // Whether a failed COMMIT only says the script already ended the transaction itself.
  virtual bool no_transaction_to_commit(std::string_view /*error*/) const { return false; }
};

// Each SQL engine's dialect (db/<engine>/dialect.cpp).
const SqlDialect& mysql_dialect();
const SqlDialect& sqlite_dialect();
const SqlDialect& postgres_dialect();

// The dialect of an engine id (the registry's canonical id); throws Unsupported for an engine without one.
const SqlDialect& sql_dialect(std::string_view engine_id);
// The dialect of the session's engine.
const SqlDialect& dialect_of(const SqlSession& session);

}  // namespace zorva
