#pragma once
// The pieces the table designer's writers share: the designer's columns and indexes as read from a
// request, their type and default text, the body of CREATE TABLE and the plan of an alter (what was
// dropped, kept and added), and the writer each SQL engine implements in its own folder
// (db/<engine>/*_ddl.cpp), found through the engine registry. Every writer checks the designer's text
// through these before it writes DDL.
#include "common/json.h"
#include "common/text.h"
#include "db/dialect.h"
#include "ddl/table_ddl.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorva::ddl {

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
// A default as SQL: numbers and the current-time keywords as they are (`plain_current_time`: NOW() and
// CURRENT_TIMESTAMP(n) as CURRENT_TIMESTAMP), anything else as the dialect's text literal.
std::string default_text(const std::string& value, const SqlDialect& dialect, bool plain_current_time = false);
// The primary key's columns: the PRIMARY index when the list has one, else the flagged columns.
std::vector<std::string> primary_key(const std::vector<Column>& columns, const std::vector<Index>& indexes);
void check_index_columns(const Index& index, const std::vector<Column>& columns);
// The lines of a preview run as one: a single statement as it is, several between BEGIN and COMMIT.
std::string one_transaction(const std::vector<std::string>& statements);

// ---- CREATE TABLE (table_ddl.cpp) ----
// What the body of CREATE TABLE asks the engine's writer.
class BodyWriter {
 public:
  virtual ~BodyWriter() = default;
  // The engine's dialect, which quotes the names.
  virtual const SqlDialect& dialect() const = 0;
  // One column definition (without the name's position); `inline_key`: the column is the table's key
  // written inline (inline_key_column).
  virtual std::string column(const Column& c, const Column* original, bool in_pk, bool inline_key) const = 0;
  // The column that becomes the key inline instead of a PRIMARY KEY line, "" for none.
  virtual std::string inline_key_column(const std::vector<Column>& columns, const std::vector<std::string>& pk) const {
    return "";
  }
  // An index's clause inside the body; "" leaves the index to a statement of its own.
  virtual std::string index_clause(const Index& i) const = 0;
};
// The body of CREATE TABLE (the lines between the parentheses); indexes that are statements of their
// own are left in `separate_indexes`.
std::string create_body(const std::vector<Column>& columns, const std::vector<Index>& indexes, const BodyWriter& writer,
                        const std::map<std::string, const Column*>& originals,
                        std::vector<const Index*>& separate_indexes);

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

// ---- The writer of one SQL engine (db/<engine>/*_ddl.cpp) ----
class TableDdlWriter {
 public:
  virtual ~TableDdlWriter() = default;
  // CREATE TABLE (and what goes with it: indexes, comments) of a checked, non-empty column list.
  virtual std::string create(const Json& request, const std::vector<Column>& columns,
                             const std::vector<Index>& indexes) const = 0;
  // What turns the original lists into the updated ones; kNoChanges when nothing differs.
  virtual std::string alter(const Json& request, const std::vector<Column>& original,
                            const std::vector<Column>& updated, const std::vector<Index>& original_indexes,
                            const std::vector<Index>& updated_indexes) const = 0;
};

}  // namespace zorva::ddl
