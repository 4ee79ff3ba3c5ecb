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

// SQLite keeps a UNIQUE constraint as an index of its own that no statement can name.
bool sqlite_internal_index(const std::string& name);

// ---- Statements for the target (diff_statements.cpp) ----
// A column as the target is to have it, everything in the target's own terms.
struct ColumnDef {
  std::string name, type;
  std::string default_sql;  // "" = none
  std::string charset, collation, comment, on_update;
  bool not_null = false, auto_increment = false, primary = false, keyed = false;
};

// A column entry of `from` written for `to` (types, defaults, character sets where they travel).
ColumnDef column_for(const Json& column, const SchemaSide& from, const SchemaSide& to);
std::vector<ColumnDef> columns_for(const Json& columns, const SchemaSide& from, const SchemaSide& to);

// The table's name for the target, with its database unless the engine has a fixed one.
std::string qualified(const SchemaSide& side, const std::string& table);
std::string name_list(const std::vector<std::string>& names);

// MariaDB/MySQL and PostgreSQL: one column definition for CREATE TABLE / ADD COLUMN / MODIFY COLUMN.
std::string column_definition(const ColumnDef& column, const SchemaSide& target);
// The index and foreign-key statements of a server engine (MariaDB/MySQL, PostgreSQL).
std::string add_index_sql(const SchemaSide& target, const std::string& table, const IndexDef& index);
std::string drop_index_sql(const SchemaSide& target, const std::string& table, const IndexDef& index);
std::string add_foreign_key_sql(const SchemaSide& target, const std::string& table, const ForeignKeyDef& key);
std::string drop_foreign_key_sql(const SchemaSide& target, const std::string& table, const ForeignKeyDef& key);
// MariaDB/MySQL MODIFY COLUMN; PostgreSQL's ALTER COLUMN steps and comment (from the target's column `was`).
std::string modify_column_sql(const SchemaSide& target, const std::string& table, const ColumnDef& column,
                              const ColumnDef& was);
std::string add_column_sql(const SchemaSide& target, const std::string& table, const ColumnDef& column);
// CREATE TABLE with its key, indexes and (except on PostgreSQL, which checks the referenced table at
// once and gets them as items of their own) foreign keys.
std::string create_table_sql(const SchemaSide& target, const std::string& table, const std::vector<ColumnDef>& columns,
                             const std::vector<IndexDef>& indexes, const std::vector<ForeignKeyDef>& keys);

// SQLite changes a table's columns and foreign keys by building it again: new table, copy, drop,
// rename, indexes. Each change starts from the state the previous changes of the same table leave, in
// the order the differences are listed.
struct SqliteTable {
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
  std::vector<ForeignKeyDef> keys;
  std::vector<std::string> triggers;  // CREATE TRIGGER texts, made again after a rebuild
};
// The statements that turn the table `was` into `becomes` (same name), keeping the rows of the columns
// both have.
std::string sqlite_rebuild(const std::string& table, const SqliteTable& was, const SqliteTable& becomes);

}  // namespace zorva::compare
