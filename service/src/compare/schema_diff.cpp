#include "compare/schema_diff.h"

#include "compare/diff_parts.h"
#include "db/engine_registry.h"
#include "ddl/table_ddl.h"

#include <algorithm>
#include <set>
#include <vector>

namespace zorva::compare {
namespace {

Json difference(const std::string& type, const std::string& table, const std::string& column, std::string sql,
                bool destructive) {
  Json d{{"id", type + ":" + table + (column.empty() ? "" : ":" + column)}, {"type", type}, {"table", table}};
  if (!column.empty()) d["column"] = column;
  d["sql"] = std::move(sql);
  d["destructive"] = destructive;
  return d;
}

const Json* find_column(const Json& columns, const std::string& name) {
  for (const auto& c : columns)
    if (text_of(c, "name") == name) return &c;
  return nullptr;
}

}  // namespace

Json diff_schemas(const SchemaSide& source, const SchemaSide& target, const StructureReader& target_structure) {
  const bool cross = engine_id(source.engine) != engine_id(target.engine);
  // How a column changes on the target: MariaDB/MySQL modifies it, PostgreSQL changes its type,
  // SQLite rebuilds the table through the table designer's generator.
  const sql::Dialect target_family = dialect_for(target.engine).lexical();
  Json differences = Json::array();
  int new_tables = 0, added_columns = 0, modified_columns = 0, dropped_tables = 0;
  const Json empty = Json::object();
  const Json& source_tables = source.tables.is_object() ? source.tables : empty;
  const Json& target_tables = target.tables.is_object() ? target.tables : empty;

  for (auto it = source_tables.begin(); it != source_tables.end(); ++it) {
    const std::string& table = it.key();
    const Json& columns = it.value().is_array() ? it.value() : Json::array();
    auto match = target_tables.find(table);
    if (match == target_tables.end()) {
      if (columns.empty()) continue;  // no engine here makes a table without columns
      differences.push_back(
          difference("CREATE_TABLE", table, "", create_table_sql(table, columns, source, target), false));
      ++new_tables;
      continue;
    }
    const Json& target_columns = match.value().is_array() ? match.value() : Json::array();
    std::vector<std::pair<const Json*, const Json*>> modified;  // (source, target)
    std::vector<const Json*> added, dropped;
    for (const auto& c : columns) {
      const Json* t = find_column(target_columns, text_of(c, "name"));
      if (!t)
        added.push_back(&c);
      else if (type_key(column_type(c), source.engine, cross) != type_key(column_type(*t), target.engine, cross))
        modified.emplace_back(&c, t);
    }
    for (const auto& t : target_columns)
      if (!find_column(columns, text_of(t, "name"))) dropped.push_back(&t);
    if (modified.empty() && added.empty() && dropped.empty()) continue;

    const std::string q = qualified(target, table);
    SqliteTableState state;
    if (target_family == sql::Dialect::SQLite) state = sqlite_state(target_structure(table));
    const auto pk = primary_key(columns);
    for (const auto& [s, t] : modified) {
      const std::string name = text_of(*s, "name");
      std::string sql;
      const std::string type = type_for_engine(column_type(*s), source.engine, target.engine);
      if (target_family == sql::Dialect::MySQL) {
        sql = "ALTER TABLE " + q + " MODIFY COLUMN " +
              column_definition(*s, source, target, std::find(pk.begin(), pk.end(), name) != pk.end()) + ";";
      } else if (target_family == sql::Dialect::PostgreSQL) {
        sql = "ALTER TABLE " + q + " ALTER COLUMN " + ddl::quote_ident(name) + " TYPE " + type + " USING " +
              ddl::quote_ident(name) + "::" + type + ";";
      } else {
        Json updated = state.columns;
        for (auto& u : updated)
          if (text_of(u, "name") == name) {
            u["type"] = type;
            u["dataType"] = type;
            u["length"] = nullptr;
            u["decimals"] = nullptr;
          }
        sql = sqlite_change(table, target.engine, state, updated, state.indexes);
      }
      differences.push_back(difference("MODIFY_COLUMN", table, name, sql, false));
      ++modified_columns;
    }
    for (const Json* c : added) {
      const std::string name = text_of(*c, "name");
      std::string sql;
      if (target_family == sql::Dialect::SQLite) {
        Json column{{"id", name},
                    {"name", name},
                    {"type", type_for_engine(column_type(*c), source.engine, target.engine)},
                    {"dataType", type_for_engine(column_type(*c), source.engine, target.engine)},
                    {"nullable", !flag(*c, "notNull")},
                    {"defaultValue",
                     default_sql(*c, dialect_for(target.engine)).empty() ? Json(nullptr) : (*c)["defaultValue"]},
                    {"isPrimaryKey", false},
                    {"isAutoIncrement", false}};
        Json updated = state.columns;
        updated.push_back(column);
        sql = sqlite_change(table, target.engine, state, updated, state.indexes);
      } else {
        sql = "ALTER TABLE " + q + " ADD COLUMN " + column_definition(*c, source, target, false) + ";";
      }
      differences.push_back(difference("ADD_COLUMN", table, name, sql, false));
      ++added_columns;
    }
    for (const Json* t : dropped) {
      const std::string name = text_of(*t, "name");
      std::string sql;
      if (target_family == sql::Dialect::SQLite) {
        Json updated = Json::array();
        for (const auto& u : state.columns)
          if (text_of(u, "name") != name) updated.push_back(u);
        Json indexes = Json::array();
        for (const auto& i : state.indexes) {
          const auto& cols = i["columns"];
          if (std::find(cols.begin(), cols.end(), Json(name)) == cols.end()) indexes.push_back(i);
        }
        sql = updated.empty() ? "DROP TABLE " + q + ";" : sqlite_change(table, target.engine, state, updated, indexes);
      } else {
        sql = "ALTER TABLE " + q + " DROP COLUMN " + ddl::quote_ident(name) + ";";
      }
      differences.push_back(difference("DROP_COLUMN", table, name, sql, true));
    }
  }
  for (auto it = target_tables.begin(); it != target_tables.end(); ++it) {
    if (source_tables.contains(it.key())) continue;
    differences.push_back(
        difference("DROP_TABLE", it.key(), "", "DROP TABLE " + qualified(target, it.key()) + ";", true));
    ++dropped_tables;
  }
  Json stats{{"totalDiffs", differences.size()},
             {"newTables", new_tables},
             {"addedColumns", added_columns},
             {"modifiedColumns", modified_columns},
             {"droppedTables", dropped_tables}};
  return Json{{"differences", differences}, {"stats", stats}};
}

}  // namespace zorva::compare
