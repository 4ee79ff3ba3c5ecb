#pragma once
// The pieces the table designer's generators share (ddl/ only): the designer's columns and indexes
// as read from a request, their type and default text, and the plan of an alter (what was dropped,
// kept and added). Every generator checks the designer's text through these before it writes DDL.
#include "common/json.h"
#include "common/text.h"
#include "ddl/table_ddl.h"
#include "sql/lexer.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorva::ddl {

// The generators are one per SQL family; an engine's DDL is written by its family's.
using Dialect = sql::Dialect;
using text::lower;
using text::trim;
using text::upper;

struct Column {
  std::string id, name, data_type, length, decimals, default_value, comment;
  std::string declared;  // the loaded full type ("int(10) unsigned"), empty for designer columns
  bool nullable = true, primary = false, auto_increment = false;
};

struct Index {
  std::string name, original_name, type, method, comment;
  std::vector<std::string> columns;
  bool unique = false;
  bool is_primary() const { return upper(name) == "PRIMARY"; }
};

// ---- Reading the request (ddl_columns.cpp) ----
// Text of a JSON value that may be a string, a number or absent/null.
std::string text_of(const Json& object, const char* key);
// The connection's engine named by the request: an explicit `dialect`, else an `engine` whose value
// is a connection type (a storage engine such as InnoDB leaves the MySQL form).
Dialect dialect_of(const Json& request);
bool names_connection_engine(const std::string& value);
bool is_digits(const std::string& text);
bool is_word(const std::string& text);
// A type text or a type's argument list: words, numbers, commas, spaces, balanced parentheses and
// single-quoted values ('' inside). Nothing else (no ; or comments) gets into the DDL.
void check_type_text(const std::string& text, const std::string& what);
std::vector<Column> read_columns(const Json& request, const char* key);
std::vector<Index> read_indexes(const Json& request, const char* key);

// ---- Types, defaults and definitions (ddl_columns.cpp) ----
// Types whose size in parentheses MySQL refuses or that take none.
bool takes_no_size(const std::string& type);
// The loaded full type (checked) while the user has not touched type, length or scale, else null.
const std::string* loaded_type(const Column& c, const Column* original);
// Length and decimals must be whole numbers once a type takes them.
void check_size(const Column& c);
// The column's type text: the loaded full type while the user has not touched type, length or
// scale; else built from the designer's fields.
std::string type_text(const Column& c, const Column* original);
// A default as SQL: numbers and the current-time keywords as they are, anything else as text.
std::string default_text(const std::string& value, Dialect dialect);
// One column definition of the MySQL or SQLite family (without the name's position).
std::string column_definition(const Column& c, const Column* original, Dialect dialect, bool in_pk,
                              bool inline_sqlite_pk);
std::string column_list(const std::vector<std::string>& names);
// The primary key's columns: the PRIMARY index when the list has one, else the flagged columns.
std::vector<std::string> primary_key(const std::vector<Column>& columns, const std::vector<Index>& indexes);
void check_index_columns(const Index& index, const std::vector<Column>& columns);
// MySQL index clause inside CREATE/ALTER TABLE (without ADD).
std::string mysql_index_clause(const Index& i);
std::string sqlite_create_index(const std::string& table, const Index& i);
std::string qualified(const std::string& database, const std::string& table, Dialect dialect);

// ---- CREATE TABLE of the MySQL and SQLite families (table_ddl.cpp) ----
// The body of CREATE TABLE (the lines between the parentheses); SQLite's indexes, which are
// statements of their own, are left in `sqlite_indexes`.
std::string create_body(const std::vector<Column>& columns, const std::vector<Index>& indexes, Dialect dialect,
                        const std::map<std::string, const Column*>& originals,
                        std::vector<const Index*>& sqlite_indexes);

// ---- ALTER TABLE (table_alter.cpp) ----
bool same_definition(const Column& a, const Column& b);
bool same_index(const Index& a, const Index& b);

struct Plan {
  std::vector<const Column*> dropped;                            // originals with no updated column
  std::vector<std::pair<const Column*, const Column*>> matched;  // (original, updated) in updated order
  std::vector<const Column*> added;                              // updated columns with no original
  std::vector<const Index*> dropped_indexes, added_indexes;
  bool pk_changed = false;
  std::vector<std::string> old_pk, new_pk;
};

Plan make_plan(const std::vector<Column>& original, const std::vector<Column>& updated,
               const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes);
std::string mysql_alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                        const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes);
std::string sqlite_alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                         const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes);

// ---- PostgreSQL (pg_ddl.cpp) ----
std::string pg_create(const Json& request, const std::vector<Column>& columns, const std::vector<Index>& indexes);
std::string pg_alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                     const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes);

}  // namespace zorva::ddl
