#include "compare/schema_diff.h"

#include "compare/diff_parts.h"
#include "db/engine_registry.h"
#include "ddl/table_ddl.h"
#include "sql/literals.h"

#include <algorithm>
#include <map>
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

std::string underscored(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : "_") + n;
  return out;
}

// What changes on a table both sides have.
struct TablePlan {
  std::string table;
  std::vector<ForeignKeyDef> drop_keys, add_keys;
  std::vector<IndexDef> drop_indexes, add_indexes;
  std::vector<std::pair<const Json*, const Json*>> modified;  // (source, target)
  std::vector<const Json*> added, dropped;
};

// Items of `ours` with no match in `theirs` (each match used once).
template <typename T, typename Key>
std::vector<T> unmatched(const std::vector<T>& ours, const std::vector<T>& theirs, Key key) {
  std::vector<bool> used(theirs.size(), false);
  std::vector<T> out;
  for (const auto& o : ours) {
    bool found = false;
    for (size_t i = 0; i < theirs.size() && !found; ++i)
      if (!used[i] && key(theirs[i]) == key(o)) used[i] = found = true;
    if (!found) out.push_back(o);
  }
  return out;
}

}  // namespace

Json diff_schemas(const SchemaSide& source, const SchemaSide& target) {
  const bool cross = engine_id(source.engine) != engine_id(target.engine);
  // How a table changes on the target: altered in place, or built again (rebuilds).
  const SchemaSyncWriter& writer = sync_writer(target);
  const SchemaSyncWriter& source_writer = sync_writer(source);
  const bool rebuilds = writer.rebuilds_tables();
  const bool keys_later = writer.keys_after_new_tables();
  const Json empty = Json::object();
  const Json& source_tables = source.tables.is_object() ? source.tables : empty;
  const Json& target_tables = target.tables.is_object() ? target.tables : empty;

  // An index or key of the source as the target writes it.
  // An engine that names indexes per table gives them names that on an engine naming them per schema
  // get their table's in front; an index standing for a UNIQUE constraint gets a name of its own.
  const bool prefix_names = source_writer.index_names_per_table() && !writer.index_names_per_table();
  auto index_for_target = [&](IndexDef i, const std::string& table) {
    if (cross) i.kind.clear();
    if (source_writer.internal_index(i.name) && !writer.internal_index(i.name))
      i.name = table + "_" + underscored(i.columns) + "_key";
    if (prefix_names && i.name.rfind(table + "_", 0) != 0) i.name = table + "_" + i.name;
    return i;
  };
  auto key_for_target = [&](ForeignKeyDef k, const std::string& table) {
    if (k.name.empty()) k.name = "fk_" + table + "_" + underscored(k.columns);
    return k;
  };
  auto index_match = [&](const IndexDef& i) { return index_key(i, cross); };
  auto key_match = [&](const ForeignKeyDef& k) { return foreign_key_key(k, cross); };

  Json creates = Json::array(), drops = Json::array();
  std::vector<Json> created_keys;  // ADD_FOREIGN_KEY items of created tables (keys_after_new_tables)
  std::vector<TablePlan> plans;
  int new_tables = 0, added_columns = 0, modified_columns = 0, dropped_tables = 0;

  for (auto it = source_tables.begin(); it != source_tables.end(); ++it) {
    const std::string& table = it.key();
    const Json& columns = it.value().is_array() ? it.value() : empty;
    std::vector<IndexDef> source_indexes;
    for (const auto& i : indexes_of(source, table)) source_indexes.push_back(index_for_target(i, table));
    std::vector<ForeignKeyDef> source_keys;
    for (const auto& k : foreign_keys_of(source, table)) source_keys.push_back(key_for_target(k, table));
    auto match = target_tables.find(table);
    if (match == target_tables.end()) {
      if (columns.empty()) continue;  // no engine here makes a table without columns
      // An engine that checks a referenced table as the key is made gets the keys after every new table.
      creates.push_back(
          difference("CREATE_TABLE", table, "",
                     writer.create_table(target, table, columns_for(columns, source, target), source_indexes,
                                         keys_later ? std::vector<ForeignKeyDef>{} : source_keys),
                     false));
      if (keys_later)
        for (const auto& k : source_keys)
          created_keys.push_back(
              difference("ADD_FOREIGN_KEY", table, k.name, writer.add_foreign_key(target, table, k), false));
      ++new_tables;
      continue;
    }
    const Json& target_columns = match.value().is_array() ? match.value() : empty;
    TablePlan plan;
    plan.table = table;
    for (const auto& c : columns) {
      const Json* t = find_column(target_columns, text_of(c, "name"));
      if (!t)
        plan.added.push_back(&c);
      else if (columns_differ(c, source, *t, target))
        plan.modified.emplace_back(&c, t);
    }
    for (const auto& t : target_columns)
      if (!find_column(columns, text_of(t, "name"))) plan.dropped.push_back(&t);
    const auto target_indexes = indexes_of(target, table);
    const auto target_keys = foreign_keys_of(target, table);
    plan.drop_indexes = unmatched(target_indexes, source_indexes, index_match);
    plan.add_indexes = unmatched(source_indexes, target_indexes, index_match);
    plan.drop_keys = unmatched(target_keys, source_keys, key_match);
    plan.add_keys = unmatched(source_keys, target_keys, key_match);
    plans.push_back(std::move(plan));
  }

  // Tables of an engine that rebuilds them, as the changes listed so far leave them.
  std::map<std::string, TableState> states;
  auto state_of = [&](const std::string& table) -> TableState& {
    auto found = states.find(table);
    if (found != states.end()) return found->second;
    TableState t{columns_for(target_tables.at(table), target, target),
                 indexes_of(target, table),
                 foreign_keys_of(target, table),
                 {}};
    if (auto triggers = target.triggers.find(table); triggers != target.triggers.end() && triggers->is_array())
      for (const auto& text : *triggers)
        if (text.is_string()) t.triggers.push_back(text.get<std::string>());
    return states.emplace(table, std::move(t)).first->second;
  };
  // Applies `change` to the table's state and gives the statements of the rebuild.
  auto rebuild = [&](const std::string& table, const auto& change) {
    TableState& state = state_of(table);
    const TableState was = state;
    change(state);
    return writer.rebuild(table, was, state);
  };

  Json differences = Json::array();
  // 1. Foreign keys and indexes the source does not have go first, before their columns change or go.
  for (const auto& plan : plans)
    for (const auto& k : plan.drop_keys) {
      const std::string sql =
          rebuilds ? rebuild(plan.table,
                             [&](TableState& s) {
                               auto at = std::find_if(s.keys.begin(), s.keys.end(), [&](const ForeignKeyDef& x) {
                                 return foreign_key_key(x, false) == foreign_key_key(k, false);
                               });
                               if (at != s.keys.end()) s.keys.erase(at);
                             })
                   : writer.drop_foreign_key(target, plan.table, k);
      differences.push_back(difference("DROP_FOREIGN_KEY", plan.table, k.name, sql, false));
    }
  for (const auto& plan : plans)
    for (const auto& i : plan.drop_indexes) {
      auto remove = [&](TableState& s) {
        s.indexes.erase(
            std::remove_if(s.indexes.begin(), s.indexes.end(), [&](const IndexDef& x) { return x.name == i.name; }),
            s.indexes.end());
      };
      std::string sql;
      if (rebuilds && writer.internal_index(i.name)) {
        sql = rebuild(plan.table, remove);
      } else {
        if (rebuilds) remove(state_of(plan.table));
        sql = writer.drop_index(target, plan.table, i);
      }
      differences.push_back(difference("DROP_INDEX", plan.table, i.name, sql, false));
    }
  // 2. New tables.
  for (auto& c : creates) differences.push_back(std::move(c));
  // 3. Columns.
  for (const auto& plan : plans) {
    const std::string& table = plan.table;
    for (const auto& [s, t] : plan.modified) {
      const ColumnDef becomes = column_for(*s, source, target);
      std::string sql;
      if (rebuilds) {
        sql = rebuild(table, [&](TableState& state) {
          for (auto& c : state.columns)
            if (c.name == becomes.name) c = becomes;
        });
      } else {
        sql = writer.modify_column(target, table, becomes, column_for(*t, target, target));
      }
      differences.push_back(difference("MODIFY_COLUMN", table, becomes.name, sql, false));
      ++modified_columns;
    }
    for (const Json* c : plan.added) {
      ColumnDef column = column_for(*c, source, target);
      // A table keeps its primary key: a new column does not join it.
      column.primary = false;
      std::string sql = rebuilds ? rebuild(table, [&](TableState& state) { state.columns.push_back(column); })
                                 : writer.add_column(target, table, column);
      differences.push_back(difference("ADD_COLUMN", table, column.name, sql, false));
      ++added_columns;
    }
    for (const Json* t : plan.dropped) {
      const std::string name = text_of(*t, "name");
      std::string sql;
      if (rebuilds) {
        TableState& state = state_of(table);
        const bool last = state.columns.size() == 1 && state.columns.front().name == name;
        if (last) {
          sql = "DROP TABLE " + qualified(target, table) + ";";
          state = TableState{};
        } else {
          sql = rebuild(table, [&](TableState& s) {
            auto uses = [&](const std::vector<std::string>& cols) {
              return std::find(cols.begin(), cols.end(), name) != cols.end();
            };
            s.columns.erase(
                std::remove_if(s.columns.begin(), s.columns.end(), [&](const ColumnDef& c) { return c.name == name; }),
                s.columns.end());
            s.indexes.erase(
                std::remove_if(s.indexes.begin(), s.indexes.end(), [&](const IndexDef& i) { return uses(i.columns); }),
                s.indexes.end());
            s.keys.erase(
                std::remove_if(s.keys.begin(), s.keys.end(), [&](const ForeignKeyDef& k) { return uses(k.columns); }),
                s.keys.end());
          });
        }
      } else {
        sql = writer.drop_column(target, table, name);
      }
      differences.push_back(difference("DROP_COLUMN", table, name, sql, true));
    }
  }
  // 4. New indexes, then new foreign keys (which may need those indexes and the new tables).
  for (const auto& plan : plans)
    for (const auto& i : plan.add_indexes) {
      std::string sql;
      if (rebuilds && writer.internal_index(i.name)) {
        sql = rebuild(plan.table, [&](TableState& s) { s.indexes.push_back(i); });
      } else {
        if (rebuilds) state_of(plan.table).indexes.push_back(i);
        sql = writer.add_index(target, plan.table, i);
      }
      differences.push_back(difference("ADD_INDEX", plan.table, i.name, sql, false));
    }
  for (const auto& plan : plans)
    for (const auto& k : plan.add_keys) {
      const std::string sql = rebuilds ? rebuild(plan.table, [&](TableState& s) { s.keys.push_back(k); })
                                       : writer.add_foreign_key(target, plan.table, k);
      differences.push_back(difference("ADD_FOREIGN_KEY", plan.table, k.name, sql, false));
    }
  for (auto& k : created_keys) differences.push_back(std::move(k));
  // 5. Tables the source does not have, a referencing table before the one it references (an engine
  // may refuse to drop a table another one still references).
  std::vector<std::string> going;
  for (auto it = target_tables.begin(); it != target_tables.end(); ++it)
    if (!source_tables.contains(it.key())) going.push_back(it.key());
  while (!going.empty()) {
    auto next = std::find_if(going.begin(), going.end(), [&](const std::string& candidate) {
      return std::none_of(going.begin(), going.end(), [&](const std::string& other) {
        if (other == candidate) return false;
        const auto keys = foreign_keys_of(target, other);
        return std::any_of(keys.begin(), keys.end(), [&](const ForeignKeyDef& k) { return k.ref_table == candidate; });
      });
    });
    if (next == going.end()) next = going.begin();  // a cycle: foreign-key checks are off where it matters
    drops.push_back(difference("DROP_TABLE", *next, "", "DROP TABLE " + qualified(target, *next) + ";", true));
    ++dropped_tables;
    going.erase(next);
  }
  for (auto& d : drops) differences.push_back(std::move(d));
  Json stats{{"totalDiffs", differences.size()},
             {"newTables", new_tables},
             {"addedColumns", added_columns},
             {"modifiedColumns", modified_columns},
             {"droppedTables", dropped_tables}};
  return Json{{"differences", differences}, {"stats", stats}};
}

}  // namespace zorva::compare
