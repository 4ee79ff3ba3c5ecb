#pragma once
// The pieces of the schema comparison (compare/ only): a column entry's fields, a declared type taken
// apart and its family, and the statements that create a table or change a column on the target.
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

// ---- Statements for the target (diff_statements.cpp) ----
// The table's name for the target, with its database unless the engine has a fixed one.
std::string qualified(const SchemaSide& side, const std::string& table);
// A column default as SQL for the target, or "" when it is an expression that cannot travel.
std::string default_sql(const Json& column, const SqlDialect& target);
// One column definition for CREATE TABLE / ADD COLUMN / MODIFY COLUMN on the target.
std::string column_definition(const Json& column, const SchemaSide& source, const SchemaSide& target, bool in_pk);
std::vector<std::string> primary_key(const Json& columns);
std::string create_table_sql(const std::string& table, const Json& columns, const SchemaSide& source,
                             const SchemaSide& target);

// SQLite changes columns through the table designer's generator (in place where SQLite can, else a
// rebuild that keeps the data and the indexes). Each change starts from the state the previous
// changes of the same table leave, in the order the differences are listed.
struct SqliteTableState {
  Json columns = Json::array();  // ColumnInfo records
  Json indexes = Json::array();  // designer indexes (the key is carried by the columns)
};

// The table as the target's structure answer gives it: its columns, and its indexes in the designer's
// form (the key left with the columns).
SqliteTableState sqlite_state(const Json& structure);
// The DDL of one change to a SQLite table; `state` becomes the table after it.
std::string sqlite_change(const std::string& table, const std::string& engine, SqliteTableState& state,
                          const Json& updated_columns, const Json& updated_indexes);

}  // namespace zorva::compare
