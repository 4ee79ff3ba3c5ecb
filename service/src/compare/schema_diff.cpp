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

// Works out the differences of one comparison, in the order they are to run.
class Differ {
 public:
  Differ(const SchemaSide& source, const SchemaSide& target)
      : source_(source),
        target_(target),
        cross_(engine_id(source.engine) != engine_id(target.engine)),
        writer_(sync_writer(target)),
        source_writer_(sync_writer(source)),
        rebuilds_(writer_.rebuilds_tables()),
        keys_later_(writer_.keys_after_new_tables()),
        source_tables_(source.tables.is_object() ? source.tables : empty_),
        target_tables_(target.tables.is_object() ? target.tables : empty_) {}

  Json run() {
    plan_tables();
    drop_keys_and_indexes();
    for (auto& c : creates_) differences_.push_back(std::move(c));
    change_columns();
    add_indexes_and_keys();
    drop_tables();
    Json stats{{"totalDiffs", differences_.size()},
               {"newTables", new_tables_},
               {"addedColumns", added_columns_},
               {"modifiedColumns", modified_columns_},
               {"droppedTables", dropped_tables_}};
    return Json{{"differences", differences_}, {"stats", stats}};
  }

 private:
  // An index of the source as the target writes it. An engine that names indexes per table gives them
  // names that on an engine naming them per schema get their table's in front; an index standing for a
  // UNIQUE constraint gets a name of its own.
  IndexDef index_for_target(IndexDef i, const std::string& table) const {
    if (cross_) i.kind.clear();
    if (source_writer_.internal_index(i.name) && !writer_.internal_index(i.name))
      i.name = table + "_" + underscored(i.columns) + "_key";
    const bool prefix_names = source_writer_.index_names_per_table() && !writer_.index_names_per_table();
    if (prefix_names && i.name.rfind(table + "_", 0) != 0) i.name = table + "_" + i.name;
    return i;
  }
  static ForeignKeyDef key_for_target(ForeignKeyDef k, const std::string& table) {
    if (k.name.empty()) k.name = "fk_" + table + "_" + underscored(k.columns);
    return k;
  }

  // New tables become items at once; tables both sides have get a plan of their changes.
  void plan_tables() {
    auto index_match = [&](const IndexDef& i) { return index_key(i, cross_); };
    auto key_match = [&](const ForeignKeyDef& k) { return foreign_key_key(k, cross_); };
    for (auto it = source_tables_.begin(); it != source_tables_.end(); ++it) {
      const std::string& table = it.key();
      const Json& columns = it.value().is_array() ? it.value() : empty_;
      std::vector<IndexDef> source_indexes;
      for (const auto& i : indexes_of(source_, table)) source_indexes.push_back(index_for_target(i, table));
      std::vector<ForeignKeyDef> source_keys;
      for (const auto& k : foreign_keys_of(source_, table)) source_keys.push_back(key_for_target(k, table));
      auto match = target_tables_.find(table);
      if (match == target_tables_.end()) {
        if (!columns.empty()) create_table(table, columns, source_indexes, source_keys);
        continue;
      }
      const Json& target_columns = match.value().is_array() ? match.value() : empty_;
      TablePlan plan;
      plan.table = table;
      for (const auto& c : columns) {
        const Json* t = find_column(target_columns, text_of(c, "name"));
        if (!t)
          plan.added.push_back(&c);
        else if (columns_differ(c, source_, *t, target_))
          plan.modified.emplace_back(&c, t);
      }
      for (const auto& t : target_columns)
        if (!find_column(columns, text_of(t, "name"))) plan.dropped.push_back(&t);
      const auto target_indexes = indexes_of(target_, table);
      const auto target_keys = foreign_keys_of(target_, table);
      plan.drop_indexes = unmatched(target_indexes, source_indexes, index_match);
      plan.add_indexes = unmatched(source_indexes, target_indexes, index_match);
      plan.drop_keys = unmatched(target_keys, source_keys, key_match);
      plan.add_keys = unmatched(source_keys, target_keys, key_match);
      plans_.push_back(std::move(plan));
    }
  }

  // An engine that checks a referenced table as the key is made gets the keys after every new table.
  void create_table(const std::string& table, const Json& columns, const std::vector<IndexDef>& indexes,
                    const std::vector<ForeignKeyDef>& keys) {
    creates_.push_back(difference("CREATE_TABLE", table, "",
                                  writer_.create_table(target_, table, columns_for(columns, source_, target_), indexes,
                                                       keys_later_ ? std::vector<ForeignKeyDef>{} : keys),
                                  false));
    if (keys_later_)
      for (const auto& k : keys)
        created_keys_.push_back(
            difference("ADD_FOREIGN_KEY", table, k.name, writer_.add_foreign_key(target_, table, k), false));
    ++new_tables_;
  }

  // A table of an engine that rebuilds its tables, as the changes listed so far leave it.
  TableState& state_of(const std::string& table) {
    auto found = states_.find(table);
    if (found != states_.end()) return found->second;
    TableState t{columns_for(target_tables_.at(table), target_, target_),
                 indexes_of(target_, table),
                 foreign_keys_of(target_, table),
                 {}};
    if (auto triggers = target_.triggers.find(table); triggers != target_.triggers.end() && triggers->is_array())
      for (const auto& text : *triggers)
        if (text.is_string()) t.triggers.push_back(text.get<std::string>());
    return states_.emplace(table, std::move(t)).first->second;
  }
  // Applies `change` to the table's state and gives the statements of the rebuild.
  template <typename Change>
  std::string rebuild(const std::string& table, const Change& change) {
    TableState& state = state_of(table);
    const TableState was = state;
    change(state);
    return writer_.rebuild(table, was, state);
  }

  void add(const std::string& type, const std::string& table, const std::string& column, std::string sql,
           bool destructive = false) {
    differences_.push_back(difference(type, table, column, std::move(sql), destructive));
  }

  // Foreign keys and indexes the source does not have go first, before their columns change or go.
  void drop_keys_and_indexes() {
    for (const auto& plan : plans_)
      for (const auto& k : plan.drop_keys) {
        const std::string sql =
            rebuilds_ ? rebuild(plan.table,
                                [&](TableState& s) {
                                  auto at = std::find_if(s.keys.begin(), s.keys.end(), [&](const ForeignKeyDef& x) {
                                    return foreign_key_key(x, false) == foreign_key_key(k, false);
                                  });
                                  if (at != s.keys.end()) s.keys.erase(at);
                                })
                      : writer_.drop_foreign_key(target_, plan.table, k);
        add("DROP_FOREIGN_KEY", plan.table, k.name, sql);
      }
    for (const auto& plan : plans_)
      for (const auto& i : plan.drop_indexes) {
        auto remove = [&](TableState& s) {
          s.indexes.erase(
              std::remove_if(s.indexes.begin(), s.indexes.end(), [&](const IndexDef& x) { return x.name == i.name; }),
              s.indexes.end());
        };
        std::string sql;
        if (rebuilds_ && writer_.internal_index(i.name)) {
          sql = rebuild(plan.table, remove);
        } else {
          if (rebuilds_) remove(state_of(plan.table));
          sql = writer_.drop_index(target_, plan.table, i);
        }
        add("DROP_INDEX", plan.table, i.name, sql);
      }
  }

  void change_columns() {
    for (const auto& plan : plans_) {
      const std::string& table = plan.table;
      for (const auto& [s, t] : plan.modified) {
        const ColumnDef becomes = column_for(*s, source_, target_);
        const std::string sql = rebuilds_
                                    ? rebuild(table,
                                              [&](TableState& state) {
                                                for (auto& c : state.columns)
                                                  if (c.name == becomes.name) c = becomes;
                                              })
                                    : writer_.modify_column(target_, table, becomes, column_for(*t, target_, target_));
        add("MODIFY_COLUMN", table, becomes.name, sql);
        ++modified_columns_;
      }
      for (const Json* c : plan.added) {
        ColumnDef column = column_for(*c, source_, target_);
        // A table keeps its primary key: a new column does not join it.
        column.primary = false;
        std::string sql = rebuilds_ ? rebuild(table, [&](TableState& state) { state.columns.push_back(column); })
                                    : writer_.add_column(target_, table, column);
        add("ADD_COLUMN", table, column.name, sql);
        ++added_columns_;
      }
      for (const Json* t : plan.dropped) {
        const std::string name = text_of(*t, "name");
        add("DROP_COLUMN", table, name,
            rebuilds_ ? rebuild_without(table, name) : writer_.drop_column(target_, table, name), true);
      }
    }
  }

  // The rebuild of a table without the column `name` (and the indexes and keys that use it); the table
  // goes when it was its last column.
  std::string rebuild_without(const std::string& table, const std::string& name) {
    TableState& state = state_of(table);
    if (state.columns.size() == 1 && state.columns.front().name == name) {
      state = TableState{};
      return "DROP TABLE " + qualified(target_, table) + ";";
    }
    return rebuild(table, [&](TableState& s) {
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

  // New indexes, then new foreign keys (which may need those indexes and the new tables).
  void add_indexes_and_keys() {
    for (const auto& plan : plans_)
      for (const auto& i : plan.add_indexes) {
        std::string sql;
        if (rebuilds_ && writer_.internal_index(i.name)) {
          sql = rebuild(plan.table, [&](TableState& s) { s.indexes.push_back(i); });
        } else {
          if (rebuilds_) state_of(plan.table).indexes.push_back(i);
          sql = writer_.add_index(target_, plan.table, i);
        }
        add("ADD_INDEX", plan.table, i.name, sql);
      }
    for (const auto& plan : plans_)
      for (const auto& k : plan.add_keys) {
        const std::string sql = rebuilds_ ? rebuild(plan.table, [&](TableState& s) { s.keys.push_back(k); })
                                          : writer_.add_foreign_key(target_, plan.table, k);
        add("ADD_FOREIGN_KEY", plan.table, k.name, sql);
      }
    for (auto& k : created_keys_) differences_.push_back(std::move(k));
  }

  // Tables the source does not have, a referencing table before the one it references (an engine may
  // refuse to drop a table another one still references).
  void drop_tables() {
    std::vector<std::string> going;
    for (auto it = target_tables_.begin(); it != target_tables_.end(); ++it)
      if (!source_tables_.contains(it.key())) going.push_back(it.key());
    while (!going.empty()) {
      auto next = std::find_if(going.begin(), going.end(), [&](const std::string& candidate) {
        return std::none_of(going.begin(), going.end(), [&](const std::string& other) {
          if (other == candidate) return false;
          const auto keys = foreign_keys_of(target_, other);
          return std::any_of(keys.begin(), keys.end(),
                             [&](const ForeignKeyDef& k) { return k.ref_table == candidate; });
        });
      });
      if (next == going.end()) next = going.begin();  // a cycle: foreign-key checks are off where it matters
      add("DROP_TABLE", *next, "", "DROP TABLE " + qualified(target_, *next) + ";", true);
      ++dropped_tables_;
      going.erase(next);
    }
  }

  const Json empty_ = Json::object();
  const SchemaSide& source_;
  const SchemaSide& target_;
  const bool cross_;
  // How a table changes on the target: altered in place, or built again (rebuilds).
  const SchemaSyncWriter& writer_;
  const SchemaSyncWriter& source_writer_;
  const bool rebuilds_;
  const bool keys_later_;
  const Json& source_tables_;
  const Json& target_tables_;

  std::vector<TablePlan> plans_;
  Json creates_ = Json::array();
  std::vector<Json> created_keys_;  // ADD_FOREIGN_KEY items of created tables (keys_after_new_tables)
  std::map<std::string, TableState> states_;
  Json differences_ = Json::array();
  int new_tables_ = 0, added_columns_ = 0, modified_columns_ = 0, dropped_tables_ = 0;
};

}  // namespace

Json diff_schemas(const SchemaSide& source, const SchemaSide& target) { return Differ(source, target).run(); }

}  // namespace zorva::compare
