#pragma once
// Each SQL engine's own SQL for the intents the service writes itself: quoting a name, switching
// foreign-key checks, renaming a table, a page of rows, a text or binary literal, the start of a dump.
// Callers that write native SQL for an engine ask its dialect instead of knowing the engine; the
// dialect of an engine comes from the engine registry. An engine that does not read MySQL's form itself (SQLite,
// PostgreSQL) also answers the reader of MySQL-form statements (db/mysql_form.h) through its dialect.
#include "sql/statement_cursor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

class SqlSession;
struct MysqlFormPlan;

// Who wrote a statement. Text the user writes (query tabs, SQL files, scripts) runs as the engine's own
// SQL: only the MySQL forms the engine cannot read are translated. The workspace's own statements (its
// database and table operations, editors and completion) also mean MySQL's meaning where a statement
// reads both ways: DROP DATABASE drops the front end's database (a PostgreSQL schema), TRUNCATE starts
// the counter again, catalogue reads keep MySQL's upper-case keys, and X'…' / 0x… values are binary.
// What the service writes itself (schema sync, dumps, exports, generated DDL) is in the engine's own SQL
// already, written through its dialect: it goes to the engine as it is.
enum class SqlSource { User, Workspace, Service };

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
  // The names quoted and joined by ", " ("" when there are none).
  std::string name_list(const std::vector<std::string>& names) const;
  // The names quoted and joined by ", "; "*" when there are none.
  std::string select_list(const std::vector<std::string>& names) const;
  // The statement that turns the session's foreign-key checks off or on; "" when the engine has no
  // such switch (PostgreSQL checks each statement).
  virtual std::string foreign_key_checks(bool on) const = 0;
  // Renames `from` (quoted or qualified already) to the bare name `to`.
  virtual std::string rename_table(const std::string& from, std::string_view to) const;
  // The clause that reads `limit` rows after skipping `offset` (numbers or parameters).
  virtual std::string limit_offset(std::string_view limit, std::string_view offset) const;
  std::string limit_offset(std::int64_t limit, std::int64_t offset) const;
  // 'text' with a quote doubled; the MySQL family also escapes a backslash and NUL; SQLite, which
  // reads statement text only up to a NUL, writes text holding one as CAST(X'…' AS TEXT).
  std::string text_literal(std::string_view text) const;
  virtual void append_text_literal(std::string& out, std::string_view text) const;
  // Whether a backslash in '…' escapes the next character (the MySQL family).
  bool backslash_escapes() const { return sql::backslash_escapes(lexical()); }
  // A binary value from hex digits (even count, any case): X'…' by default.
  virtual std::string binary_literal(const std::string& hex_digits) const;

  // SQL files the service writes (dumps).
  // The statements such a file starts with so that the engine's own client replays it as written
  // (the text's encoding and how literals read); none by default.
  virtual std::vector<std::string> script_preamble() const { return {}; }
  // The statements that start reading the database from one consistent snapshot, so that rows
  // committed by others meanwhile are not half in a dump; ROLLBACK ends it.
  virtual std::vector<std::string> begin_snapshot() const { return {"BEGIN"}; }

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

// What MySQL form an engine reads as it stands: the reader of MySQL-form statements leaves these
// alone and rewrites the others (each flag false means "rewrite it").
struct NativeForms {
  // Lexical level.
  bool backtick_names = false;             // `name`
  bool limit_pair = false;                 // LIMIT offset, count
  bool hex_numbers = false;                // 0x1F outside a value position, as a number
  bool hex_string_values = false;          // X'1F' as a VALUES item or SET value, as binary
  bool quoted_bit_strings = false;         // b'101' (an engine's own bit string)
  bool like_on_any_type = false;           // `col` LIKE … compares a column of any type as text
  bool upper_case_catalogue_keys = false;  // information_schema reads name their keys in capitals
  // Statement level: statements with the MySQL form's first words that are the engine's own too.
  bool schemas = false;                // CREATE/ALTER/DROP SCHEMA (and ALTER DATABASE) without MySQL options
  bool databases = false;              // CREATE/DROP DATABASE without MySQL options, of the engine's databases
  bool truncate = false;               // TRUNCATE [TABLE] names, keeping identity counters
  bool create_like_in_parens = false;  // CREATE TABLE a (LIKE b …)
  bool set_statement = false;          // SET of a setting other than FOREIGN_KEY_CHECKS
  bool show_statement = false;         // SHOW of anything but the MySQL forms read here
  bool start_transaction = false;      // START TRANSACTION (otherwise it becomes BEGIN)
  bool create_or_replace_view = false;
  bool drop_several_tables = false;  // DROP TABLE a, b
  bool write_limits = false;         // UPDATE/DELETE … LIMIT n
};

// A dialect the reader of MySQL-form statements writes for: what it reads natively, and its answers to
// the MySQL-only statements. Quoting, renames, pages of rows and literals come from SqlDialect.
class MysqlFormDialect : public SqlDialect {
 public:
  virtual std::string_view label() const = 0;  // the engine's name in messages
  virtual const NativeForms& native() const = 0;
  // The engine's stand-in for information_schema.`table` (a parenthesised query), "" to read it as it is.
  virtual std::string information_schema_view(std::string_view table) const;
  // CREATE/ALTER/DROP DATABASE in MySQL form (`verb` in capitals). `name` is null when the statement does
  // not name exactly one database; `if_exists` stands for IF [NOT] EXISTS.
  virtual MysqlFormPlan database_statement(std::string_view verb, const sql::QualifiedName* name,
                                           bool if_exists) const = 0;
  // USE `name` (null when the statement is not one name).
  virtual MysqlFormPlan use(const sql::QualifiedName* name) const = 0;
  // TRUNCATE [TABLE] names (null when the rest is not a list of names); nullopt runs it natively.
  virtual std::optional<MysqlFormPlan> truncate(const std::vector<sql::QualifiedName>* names) const = 0;
  // One pair of RENAME TABLE `from` TO `to`: appends its statements, or returns an error message.
  virtual std::string rename_pair(const sql::QualifiedName& from, const sql::QualifiedName& to,
                                  std::vector<std::string>& statements) const = 0;
  // SHOW [FULL] PROCESSLIST.
  virtual MysqlFormPlan processlist() const = 0;
};

// Each SQL engine's dialect (db/<engine>/dialect.cpp).
const SqlDialect& mysql_dialect();
const MysqlFormDialect& sqlite_dialect();
const MysqlFormDialect& postgres_dialect();

// The dialect of an engine id (the registry's canonical id); throws Unsupported for an engine without one.
const SqlDialect& sql_dialect(std::string_view engine_id);
// The dialect of the session's engine.
const SqlDialect& dialect_of(const SqlSession& session);

}  // namespace zorva
