// The plan every engine's ALTER TABLE starts from: the designer's original and updated lists, columns
// matched by id, indexes by their original name.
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

}  // namespace zorva::ddl
