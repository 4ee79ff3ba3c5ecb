#pragma once
// Schema comparison: the differences between a source schema (the reference) and a target schema,
// each with the statement that applies it to the target, written for the target's engine in the
// service's MySQL lexical form (backtick names), so it runs through the same translation as /query.
//
// Tables and columns are matched by name. A column differs when its type, nullability, default,
// comment, auto-increment or character set and collation differ (the last three only between two
// databases of one engine, where they mean the same thing). Column types are compared after
// normalising them: on one engine the declared types (MariaDB's integer display widths left out);
// across engines by type family (integers, text, varchar(n), decimal(p,s), date/time, binary, …), so a
// SQLite INTEGER matches a MariaDB int and a PostgreSQL integer. Indexes are matched by their columns,
// uniqueness and kind, foreign keys by their columns, referenced table and columns and actions: names
// differ between engines and mean nothing to the data.
#include "common/json.h"

#include <string>

namespace zorva {
class SqlSession;
}

namespace zorva::compare {

struct SchemaSide {
  std::string engine;    // a SQL engine's id or alias (the engine registry's)
  std::string database;  // the front end's database (SQLite: "main"; PostgreSQL: a schema)
  // table name → list of column entries: the /schema/table/structure column records, plus `charset`,
  // `collation` ("" = the engine's default) and `defaultExpression` (the default is not a quoted text).
  Json tables = Json::object();
  // table name → [{name, columns, unique, kind}], the primary key left out (the columns carry it).
  Json indexes = Json::object();
  // table name → [{name, columns, refTable, refColumns, onUpdate, onDelete}].
  Json foreign_keys = Json::object();
  // table name → the CREATE TRIGGER texts of its triggers (SQLite, whose rebuild of a table must make
  // them again).
  Json triggers = Json::object();
};

// Reads one side of a comparison from a session: every table with its columns, indexes and foreign keys.
SchemaSide read_side(SqlSession& session, const std::string& database);

// {differences: [{id, type, table, column, sql, destructive}], stats: {...}}
// Kinds: CREATE_TABLE, ADD_COLUMN, MODIFY_COLUMN, DROP_COLUMN, DROP_TABLE, and for indexes and foreign
// keys ADD_INDEX, DROP_INDEX, ADD_FOREIGN_KEY, DROP_FOREIGN_KEY (their `column` is the index's or the
// key's name). The order is the order to run them in: foreign keys and indexes that go are dropped
// first, new tables come next, then column changes, new indexes, new foreign keys and last the tables
// that go.
Json diff_schemas(const SchemaSide& source, const SchemaSide& target);

// The comparison key of a declared type: on one engine (`cross` false) its normalised text, across
// engines its family ("int", "text", "varchar(64)", "decimal(10,2)", …).
std::string type_key(const std::string& declared, const std::string& engine, bool cross);

// A column type for `target_engine`, from a type declared on `source_engine`.
std::string type_for_engine(const std::string& declared, const std::string& source_engine,
                            const std::string& target_engine);

}  // namespace zorva::compare
