// ALTER TABLE of the MySQL and SQLite families from the designer's original and updated lists, and the
// plan every family's alter starts from: columns matched by id, indexes by their original name.
#include "ddl/ddl_parts.h"

#include <algorithm>
#include <set>

namespace zorva::ddl {

bool same_definition(const Column& a, const Column& b) {
  return a.name == b.name && a.data_type == b.data_type && a.length == b.length && a.decimals == b.decimals &&
         a.nullable == b.nullable && a.default_value == b.default_value && a.auto_increment == b.auto_increment &&
         a.comment == b.comment;
}

bool same_index(const Index& a, const Index& b) {
  return a.name == b.name && a.columns == b.columns && a.unique == b.unique && a.type == b.type &&
         (a.method.empty() ? "BTREE" : a.method) == (b.method.empty() ? "BTREE" : b.method) && a.comment == b.comment;
}

Plan make_plan(const std::vector<Column>& original, const std::vector<Column>& updated,
               const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes) {
  Plan plan;
  std::map<std::string, const Column*> by_id;
  for (const auto& c : original) by_id[c.id] = &c;
  std::set<std::string> kept;
  for (const auto& c : updated) {
    auto it = by_id.find(c.id);
    if (it != by_id.end() && kept.insert(c.id).second)
      plan.matched.emplace_back(it->second, &c);
    else
      plan.added.push_back(&c);
  }
  for (const auto& c : original)
    if (!kept.count(c.id)) plan.dropped.push_back(&c);
  plan.old_pk = primary_key(original, original_indexes);
  plan.new_pk = primary_key(updated, updated_indexes);
  plan.pk_changed = plan.old_pk != plan.new_pk;
  std::map<std::string, const Index*> original_by_name;
  for (const auto& i : original_indexes)
    if (!i.is_primary()) original_by_name[i.name] = &i;
  std::set<std::string> still_there;
  for (const auto& i : updated_indexes) {
    if (i.is_primary()) continue;
    auto it = i.original_name.empty() ? original_by_name.end() : original_by_name.find(i.original_name);
    if (it != original_by_name.end() && still_there.insert(i.original_name).second) {
      if (!same_index(*it->second, i)) {
        plan.dropped_indexes.push_back(it->second);
        plan.added_indexes.push_back(&i);
      }
    } else {
      plan.added_indexes.push_back(&i);
    }
  }
  for (const auto& i : original_indexes)
    if (!i.is_primary() && !still_there.count(i.name)) plan.dropped_indexes.push_back(&i);
  return plan;
}

std::string mysql_alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                        const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes) {
  const Plan plan = make_plan(original, updated, original_indexes, updated_indexes);
  std::vector<std::string> clauses;
  for (const auto* i : plan.dropped_indexes) clauses.push_back("DROP INDEX " + quote_ident(i->name));
  if (plan.pk_changed && !plan.old_pk.empty()) clauses.push_back("DROP PRIMARY KEY");
  for (const auto* c : plan.dropped) clauses.push_back("DROP COLUMN " + quote_ident(c->name));
  // Walk the updated order over a model of the column order, so that a column only gets a
  // position when it is not already where it should be.
  std::vector<std::string> order;  // ids
  for (const auto& c : original)
    if (std::find(plan.dropped.begin(), plan.dropped.end(), &c) == plan.dropped.end()) order.push_back(c.id);
  std::map<std::string, const Column*> original_of;
  for (const auto& [o, u] : plan.matched) original_of[u->id] = o;
  for (size_t k = 0; k < updated.size(); ++k) {
    const Column& c = updated[k];
    const bool in_pk = std::find(plan.new_pk.begin(), plan.new_pk.end(), c.name) != plan.new_pk.end();
    const std::string position = k == 0 ? " FIRST" : " AFTER " + quote_ident(updated[k - 1].name);
    auto o = original_of.find(c.id);
    if (o == original_of.end()) {
      clauses.push_back("ADD COLUMN " + column_definition(c, nullptr, Dialect::MySQL, in_pk, false) + position);
      order.insert(order.begin() + static_cast<long>(std::min(k, order.size())), c.id);
      continue;
    }
    auto at = std::find(order.begin(), order.end(), c.id);
    const bool moved = static_cast<size_t>(at - order.begin()) != k;
    if (moved) {
      order.erase(at);
      order.insert(order.begin() + static_cast<long>(std::min(k, order.size())), c.id);
    }
    if (!same_definition(*o->second, c) || moved) {
      clauses.push_back("CHANGE COLUMN " + quote_ident(o->second->name) + " " +
                        column_definition(c, o->second, Dialect::MySQL, in_pk, false) + (moved ? position : ""));
    }
  }
  if (plan.pk_changed && !plan.new_pk.empty()) clauses.push_back("ADD PRIMARY KEY (" + column_list(plan.new_pk) + ")");
  for (const auto* i : plan.added_indexes) {
    check_index_columns(*i, updated);
    clauses.push_back("ADD " + mysql_index_clause(*i));
  }
  if (clauses.empty()) return kNoChanges;
  std::string out =
      "ALTER TABLE " + qualified(text_of(request, "database"), text_of(request, "tableName"), Dialect::MySQL) + "\n";
  for (size_t k = 0; k < clauses.size(); ++k) out += "  " + clauses[k] + (k + 1 < clauses.size() ? ",\n" : ";");
  return out;
}

// SQLite alters in place only renames, drops of plain columns and adds at the end; anything else
// is a rebuild: new table, copy, drop, rename, indexes, in one transaction with foreign keys off.
std::string sqlite_alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                         const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes) {
  const Plan plan = make_plan(original, updated, original_indexes, updated_indexes);
  const std::string table = text_of(request, "tableName");
  const std::string target = qualified("main", table, Dialect::SQLite);
  bool rebuild = plan.pk_changed;
  // Matched columns must keep their relative order and definition (a rename alone is in place).
  std::vector<std::string> original_order, updated_order;
  for (const auto& [o, u] : plan.matched) updated_order.push_back(o->id);
  for (const auto& c : original)
    if (std::find(plan.dropped.begin(), plan.dropped.end(), &c) == plan.dropped.end()) original_order.push_back(c.id);
  if (original_order != updated_order) rebuild = true;
  std::vector<std::string> renames;
  for (const auto& [o, u] : plan.matched) {
    Column renamed = *o;
    renamed.name = u->name;
    if (!same_definition(renamed, *u))
      rebuild = true;
    else if (o->name != u->name)
      renames.push_back("ALTER TABLE " + target + " RENAME COLUMN " + quote_ident(o->name) + " TO " +
                        quote_ident(u->name) + ";");
  }
  // Added columns go in place only at the end, and only with what ADD COLUMN accepts.
  for (size_t k = 0; k < plan.added.size(); ++k) {
    const Column* c = plan.added[k];
    if (c != &updated[updated.size() - plan.added.size() + k]) rebuild = true;
    const std::string d = upper(trim(c->default_value));
    if (c->primary || c->auto_increment || (!c->nullable && c->default_value.empty()) || d.rfind("CURRENT_", 0) == 0 ||
        d == "NOW()")
      rebuild = true;
  }
  // A column in an index or the key cannot be dropped in place.
  for (const auto* c : plan.dropped) {
    if (c->primary) rebuild = true;
    for (const auto& i : original_indexes)
      if (std::find(i.columns.begin(), i.columns.end(), c->name) != i.columns.end()) rebuild = true;
  }
  std::vector<std::string> statements;
  if (!rebuild) {
    for (const auto* i : plan.dropped_indexes)
      statements.push_back("DROP INDEX " + quote_ident("main") + "." + quote_ident(i->name) + ";");
    for (const auto* c : plan.dropped)
      statements.push_back("ALTER TABLE " + target + " DROP COLUMN " + quote_ident(c->name) + ";");
    for (auto& r : renames) statements.push_back(r);
    for (const auto* c : plan.added)
      statements.push_back("ALTER TABLE " + target + " ADD COLUMN " +
                           column_definition(*c, nullptr, Dialect::SQLite, false, false) + ";");
    for (const auto* i : plan.added_indexes) {
      check_index_columns(*i, updated);
      statements.push_back(sqlite_create_index(table, *i));
    }
    if (statements.empty()) return kNoChanges;
    if (statements.size() == 1) return statements.front();
    std::string out = "BEGIN;\n";
    for (const auto& s : statements) out += s + "\n";
    return out + "COMMIT;";
  }
  std::map<std::string, const Column*> originals;
  for (const auto& [o, u] : plan.matched) originals[u->id] = o;
  std::vector<const Index*> indexes;
  const std::string temp = "_zorva_new_" + table;
  std::string out = "PRAGMA foreign_keys = OFF;\nBEGIN;\n";
  out += "CREATE TABLE " + qualified("main", temp, Dialect::SQLite) + " (\n" +
         create_body(updated, updated_indexes, Dialect::SQLite, originals, indexes) + ");\n";
  std::vector<std::string> to, from;
  for (const auto& [o, u] : plan.matched) {
    to.push_back(u->name);
    from.push_back(o->name);
  }
  if (!to.empty())
    out += "INSERT INTO " + qualified("main", temp, Dialect::SQLite) + " (" + column_list(to) + ") SELECT " +
           column_list(from) + " FROM " + target + ";\n";
  out += "DROP TABLE " + target + ";\n";
  out += "ALTER TABLE " + qualified("main", temp, Dialect::SQLite) + " RENAME TO " + quote_ident(table) + ";\n";
  for (const auto* i : indexes) out += sqlite_create_index(table, *i) + "\n";
  return out + "COMMIT;\nPRAGMA foreign_keys = ON;";
}

}  // namespace zorva::ddl
