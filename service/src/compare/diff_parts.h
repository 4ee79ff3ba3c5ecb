#pragma once
// The pieces of the schema comparison (compare/ only): a column entry's fields, a declared type taken
// apart and its family, the comparison keys of columns, indexes and foreign keys, and the statements
// that create a table or change it on the target.
#include "common/json.h"
#include "common/text.h"
#include "compare/schema_diff.h"
#include "db/dialect.h"

#include <string>
#include <vector>

namespace zorva::compare {

// Statements are written in the target engine's own SQL, names quoted by its dialect.
using text::lower;
using text::upper;

// ---- Column entries and types (type_keys.cpp) ----
std::string text_of(const Json& object, const char* key);
bool flag(const Json& object, const char* key);
// The declared type of a column entry (`type`, else `dataType`).
std::string column_type(const Json& column);

struct TypeParts {
  std::string base;  // "varchar", "double precision", "int"
  std::vector<std::string> args;
  std::string rest;  // what follows the arguments ("unsigned", "without time zone")
};

TypeParts parts_of(const std::string& declared);
// The family of a type, shared by every engine.
std::string family(const TypeParts& p);
// The dialect of an engine id or alias.
const SqlDialect& dialect_for(const std::string& engine);

// ---- Indexes and foreign keys (diff_keys.cpp) ----
// A default that means "the current time" on any engine (the text in upper case).
bool is_current_time(const std::string& upper_text);
struct IndexDef {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
  std::string kind;  // "" for the engine's plain index (B-tree), else FULLTEXT, SPATIAL, GIN, HASH, …
};

struct ForeignKeyDef {
  std::string name;
  std::vector<std::string> columns;
  std::string ref_table;
  std::vector<std::string> ref_columns;
  std::string on_update = "NO ACTION", on_delete = "NO ACTION";
};

std::vector<IndexDef> indexes_of(const SchemaSide& side, const std::string& table);
std::vector<ForeignKeyDef> foreign_keys_of(const SchemaSide& side, const std::string& table);
// Keys that match the same index / foreign key on both sides (`cross`: the sides are different engines).
std::string index_key(const IndexDef& index, bool cross);
std::string foreign_key_key(const ForeignKeyDef& key, bool cross);
// Whether the column entries differ in anything the comparison looks at.
bool columns_differ(const Json& source, const SchemaSide& source_side, const Json& target,
                    const SchemaSide& target_side);

// ---- Statements for the target (diff_statements.cpp) ----
// A column as the target is to have it, everything in the target's own terms.
struct ColumnDef {
  std::string name, type;
  std::string default_sql;  // "" = none
  std::string charset, collation, comment, on_update;
  bool not_null = false, auto_increment = false, primary = false, keyed = false;
  // NOT NULL is declared on the source of the same engine (a key column is not null anyway, but SQLite's
  // table_info tells the two apart).
  bool declared_not_null = false;
};

// A column entry of `from` written for `to` (types, defaults, character sets where they travel).
ColumnDef column_for(const Json& column, const SchemaSide& from, const SchemaSide& to);
std::vector<ColumnDef> columns_for(const Json& columns, const SchemaSide& from, const SchemaSide& to);

// The table's name for the target, with its database unless the engine has a fixed one.
std::string qualified(const SchemaSide& side, const std::string& table);
std::vector<std::string> primary_key(const std::vector<ColumnDef>& columns);
// A name of the engine's own (character set, collation): letters, digits and underscores only.
bool word(const std::string& text);
// CREATE TABLE `name` (the lines, one a line);
std::string create_statement(const std::string& qualified_name, const std::vector<std::string>& lines);
// FOREIGN KEY (…) REFERENCES `table_text` (…) ON DELETE … ON UPDATE …; `restrict_is_default`: RESTRICT is
// left out (MariaDB stores a written RESTRICT as NO ACTION while foreign-key checks are off).
std::string references_clause(const SqlDialect& dialect, const std::string& table_text, const ForeignKeyDef& key,
                              bool restrict_is_default);

// A table as the changes listed so far leave it, for an engine that changes a table by building it
// again. Each change starts from the state the previous changes of the same table leave, in the order
// the differences are listed.
struct TableState {
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
  std::vector<ForeignKeyDef> keys;
  std::vector<std::string> triggers;  // CREATE TRIGGER texts, made again after a rebuild
};

// ---- The schema sync writer of one SQL engine (db/<engine>/*_sync.cpp) ----
class SchemaSyncWriter {
 public:
  virtual ~SchemaSyncWriter() = default;

  // How the engine changes a table: ALTER TABLE statements, or (true) building it again (rebuild).
  virtual bool rebuilds_tables() const { return false; }
  // Whether the foreign keys of new tables come as items of their own after every new table (an engine
  // that checks the referenced table as the key is made).
  virtual bool keys_after_new_tables() const { return false; }
  // Whether index names are the table's own (two tables may both have an index `user_id`) rather than
  // the schema's.
  virtual bool index_names_per_table() const { return false; }
  // Whether `name` is an index the engine keeps for a UNIQUE constraint, which no statement can name.
  virtual bool internal_index(const std::string& name) const { return false; }
  // Whether the engine keeps column comments.
  virtual bool keeps_comments() const { return true; }
  // What the schema reader adds for a rebuild: table name → the CREATE TRIGGER texts of its triggers.
  virtual Json triggers(SqlSession& session) const { return Json::object(); }

  // The engine's own part of a column written for it: the key as the engine numbers it (`same`: the
  // column comes from the same engine), then its character set and collation (same engine only).
  virtual void adapt_key(ColumnDef& column, bool same) const {}
  virtual void set_collation(ColumnDef& column, const std::string& charset, const std::string& collation) const;

  // One column definition for CREATE TABLE / ADD COLUMN / MODIFY COLUMN.
  virtual std::string column_definition(const ColumnDef& column, const SchemaSide& target) const = 0;
  virtual std::string references(const SchemaSide& target, const ForeignKeyDef& key) const;
  // CREATE TABLE with its key, indexes and (unless keys_after_new_tables) foreign keys.
  virtual std::string create_table(const SchemaSide& target, const std::string& table,
                                   const std::vector<ColumnDef>& columns, const std::vector<IndexDef>& indexes,
                                   const std::vector<ForeignKeyDef>& keys) const = 0;
  virtual std::string add_column(const SchemaSide& target, const std::string& table, const ColumnDef& column) const;
  // The column changed from the target's column `was`.
  virtual std::string modify_column(const SchemaSide& target, const std::string& table, const ColumnDef& column,
                                    const ColumnDef& was) const = 0;
  virtual std::string drop_column(const SchemaSide& target, const std::string& table, const std::string& name) const;
  virtual std::string add_index(const SchemaSide& target, const std::string& table, const IndexDef& index) const = 0;
  virtual std::string drop_index(const SchemaSide& target, const std::string& table, const IndexDef& index) const = 0;
  virtual std::string add_foreign_key(const SchemaSide& target, const std::string& table,
                                      const ForeignKeyDef& key) const;
  virtual std::string drop_foreign_key(const SchemaSide& target, const std::string& table,
                                       const ForeignKeyDef& key) const = 0;
  // The statements that turn the table `was` into `becomes` (same name), keeping the rows of the columns
  // both have (rebuilds_tables).
  virtual std::string rebuild(const std::string& table, const TableState& was, const TableState& becomes) const;
};

// The writer of the side's engine (the engine registry's); Unsupported for an engine without one.
const SchemaSyncWriter& sync_writer(const SchemaSide& side);

}  // namespace zorva::compare
