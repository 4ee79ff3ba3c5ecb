#pragma once
// Schema comparison: the differences between a source schema (the reference) and a target schema,
// each with the statement that applies it to the target, written for the target's engine in the
// service's MySQL lexical form (backtick names), so it runs through the same translation as /query.
//
// Tables and columns are matched by name. Column types are compared after normalising them: on one
// engine the declared types (MariaDB's integer display widths left out); across engines by type family
// (integers, text, varchar(n), decimal(p,s), date/time, binary, …), so a SQLite INTEGER matches a
// MariaDB int and a PostgreSQL integer.
#include "common/json.h"

#include <functional>
#include <string>

namespace zorva::compare {

struct SchemaSide {
  std::string engine;    // a SQL engine's id or alias (the engine registry's)
  std::string database;  // the front end's database (SQLite: "main"; PostgreSQL: a schema)
  Json tables;           // table name → list of column entries (the /schema/full shape)
};

// The target's /schema/table/structure answer for a table (SQLite column changes rebuild tables and
// need the indexes to keep them).
using StructureReader = std::function<Json(const std::string& table)>;

// {differences: [{id, type, table, column, sql, destructive}], stats: {...}}
Json diff_schemas(const SchemaSide& source, const SchemaSide& target, const StructureReader& target_structure);

// Each engine's own forms (its type names, defaults, how it numbers rows and changes a column) come
// from its dialect (db/dialect.h).

// The comparison key of a declared type: on one engine (`cross` false) its normalised text, across
// engines its family ("int", "text", "varchar(64)", "decimal(10,2)", …).
std::string type_key(const std::string& declared, const std::string& engine, bool cross);

// A column type for `target_engine`, from a type declared on `source_engine`.
std::string type_for_engine(const std::string& declared, const std::string& source_engine,
                            const std::string& target_engine);

}  // namespace zorva::compare
