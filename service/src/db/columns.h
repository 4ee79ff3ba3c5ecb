#pragma once
// What an engine's schema reader fills (neutral structs: columns, a table's structure, a database's
// tables and relations) and the one place that turns them into replies for every engine. Readers of the
// column records accept several aliases, so each record carries all of them, consistently and never null.
#include "common/json.h"

#include <string>
#include <utility>
#include <vector>

namespace zorva {

struct ColumnShape {
  std::string name;
  std::string type;       // full declared type, e.g. "varchar(64)"
  std::string data_type;  // base type, e.g. "varchar"
  Json length = nullptr;  // length or precision, or null
  Json scale = nullptr;   // numeric scale, or null
  bool nullable = true;
  Json default_value = nullptr;  // the default's text, or null
  bool primary_key = false;
  bool auto_increment = false;
  std::string extra;  // "auto_increment" is added when `auto_increment` and missing
  std::string key;    // PRI / UNI / MUL / ""
  std::string comment;
  // Read for the schema comparison, not part of the replies: the column's character set and collation
  // where the engine keeps them per column ("" = the engine's default), and whether the default is an
  // expression (now(), 0, nextval(…)) rather than a quoted text value.
  std::string charset;
  std::string collation;
  bool default_expression = false;
  // The type as the table's own statement declares it, where `type` is a normalised form ("" = `type`):
  // a table built again on the same engine keeps its declaration.
  std::string declared_type;
};

// A table or view as /schema/table/structure describes it.
struct TableShape {
  std::vector<ColumnShape> columns;
  Json indexes = Json::array();  // one row per index column, in the shape of MySQL's SHOW INDEX
  std::string ddl;
};

// A foreign-key column pair of /schema/full.
struct RelationShape {
  Json from_table, from_column, to_table, to_column, constraint_name;
  // The referential actions ("CASCADE", "SET NULL", "RESTRICT", "NO ACTION", "SET DEFAULT"), read for
  // the schema comparison; not part of the /schema/full reply.
  std::string on_update = "NO ACTION", on_delete = "NO ACTION";
};

// A database's tables (in the reader's order) with their columns, and its relations.
struct SchemaShape {
  std::vector<std::pair<std::string, std::vector<ColumnShape>>> tables;
  std::vector<RelationShape> relationships;
  // The column list of `table`, added at the end when it is new.
  std::vector<ColumnShape>& table(const std::string& name);
};

// {success, columns, indexes, ddl} of /schema/table/structure.
Json table_structure_json(const TableShape& table);
// {tables, relationships} of /schema/full.
Json full_schema_json(const SchemaShape& schema);

// ColumnInfo of /schema/table/structure; `id` is the column's name at load (a designer sends it back so
// that a rename is told apart from a drop and an add).
Json column_info_json(const ColumnShape& column);
// A column entry of /schema/full (the ColumnInfo record's keys that the diagram and the comparison read).
Json schema_column_json(const ColumnShape& column);

// A column default as the catalogue writes it → the value's text when it is one quoted literal, with or
// without a cast ('Jakarta', 'Jakarta'::character varying → Jakarta; 'O''Brien' → O'Brien); NULL → null;
// anything else (now(), 0, CURRENT_TIMESTAMP) as it stands.
Json default_from_catalogue(const std::string& text);

// "varchar(64)" → {64, null}; "decimal(10,2)" → {10, 2}; no size → {null, null}.
std::pair<Json, Json> type_size(const std::string& declared);

}  // namespace zorva
