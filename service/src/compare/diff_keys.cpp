// What the comparison reads and matches: one side's tables, columns, indexes and foreign keys read from
// a session, and the keys that tell whether a column, an index or a foreign key is the same on both sides.
#include "compare/diff_parts.h"

#include "db/engine.h"
#include "db/engine_registry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace zorva::compare {
namespace {

std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& n : list) out.push_back(n.is_string() ? n.get<std::string>() : n.dump());
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += n + '\x1f';
  return out;
}

// A number's text in one form ("1.50" and "1.5" alike), or "" when the text is not a number.
std::string number_form(const std::string& text) {
  if (text.empty()) return "";
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// A column default as the comparison sees it. On one engine the text and whether it is an expression;
// across engines its meaning where it has one that travels, and "*" (matches anything) for an
// expression only its own engine knows.
std::string default_key(const Json& column, bool cross) {
  auto it = column.find("defaultValue");
  if (it == column.end() || it->is_null()) return "null";
  const std::string value = it->is_string() ? it->get<std::string>() : it->dump();
  const bool expression = flag(column, "defaultExpression");
  if (!cross) return (expression ? "e:" : "t:") + value;
  const std::string u = upper(text::trim(value));
  if (is_current_time(u)) return "now";
  if (u == "TRUE") return "n:1";
  if (u == "FALSE") return "n:0";
  if (const std::string n = number_form(text::trim(value)); !n.empty()) return "n:" + n;
  return expression ? "*" : "t:" + value;
}

bool comments_kept(const SchemaSide& side) { return sync_writer(side).keeps_comments(); }

// MariaDB's "on update current_timestamp()" of a column's extra information.
std::string on_update_of(const Json& column) {
  const std::string extra = lower(text_of(column, "extra"));
  const auto at = extra.find("on update ");
  return at == std::string::npos ? "" : extra.substr(at + 10);
}

}  // namespace

bool is_current_time(const std::string& upper_text) {
  return upper_text == "CURRENT_TIMESTAMP" || upper_text == "CURRENT_TIMESTAMP()" || upper_text == "NOW()" ||
         upper_text == "LOCALTIMESTAMP";
}

std::vector<IndexDef> indexes_of(const SchemaSide& side, const std::string& table) {
  std::vector<IndexDef> out;
  auto it = side.indexes.find(table);
  if (it == side.indexes.end() || !it->is_array()) return out;
  for (const auto& i : *it) {
    IndexDef d;
    d.name = text_of(i, "name");
    d.columns = names_of(i.value("columns", Json::array()));
    d.unique = flag(i, "unique");
    d.kind = upper(text_of(i, "kind"));
    if (d.kind == "BTREE") d.kind.clear();
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<ForeignKeyDef> foreign_keys_of(const SchemaSide& side, const std::string& table) {
  std::vector<ForeignKeyDef> out;
  auto it = side.foreign_keys.find(table);
  if (it == side.foreign_keys.end() || !it->is_array()) return out;
  for (const auto& k : *it) {
    ForeignKeyDef d;
    d.name = text_of(k, "name");
    d.columns = names_of(k.value("columns", Json::array()));
    d.ref_table = text_of(k, "refTable");
    d.ref_columns = names_of(k.value("refColumns", Json::array()));
    if (const std::string u = upper(text_of(k, "onUpdate")); !u.empty()) d.on_update = u;
    if (const std::string u = upper(text_of(k, "onDelete")); !u.empty()) d.on_delete = u;
    out.push_back(std::move(d));
  }
  return out;
}

std::string index_key(const IndexDef& index, bool cross) {
  return std::string(index.unique ? "U" : "N") + '|' + (cross ? "" : index.kind) + '|' + joined(index.columns);
}

std::string foreign_key_key(const ForeignKeyDef& key, bool cross) {
  // Across engines RESTRICT and NO ACTION are the same promise (a referenced row cannot go).
  auto action = [&](const std::string& a) { return cross && a == "RESTRICT" ? std::string("NO ACTION") : a; };
  return joined(key.columns) + '|' + key.ref_table + '|' + joined(key.ref_columns) + '|' + action(key.on_update) + '|' +
         action(key.on_delete);
}

bool columns_differ(const Json& s, const SchemaSide& source, const Json& t, const SchemaSide& target) {
  const bool cross = engine_id(source.engine) != engine_id(target.engine);
  if (type_key(column_type(s), source.engine, cross) != type_key(column_type(t), target.engine, cross)) return true;
  if (flag(s, "notNull") != flag(t, "notNull")) return true;
  const std::string ds = default_key(s, cross), dt = default_key(t, cross);
  if (ds != dt && ds != "*" && dt != "*") return true;
  if (comments_kept(source) && comments_kept(target) && text_of(s, "comment") != text_of(t, "comment")) return true;
  if (cross) return false;
  // What only means the same thing on one engine.
  return flag(s, "autoIncrement") != flag(t, "autoIncrement") || text_of(s, "charset") != text_of(t, "charset") ||
         text_of(s, "collation") != text_of(t, "collation") || on_update_of(s) != on_update_of(t);
}

SchemaSide read_side(SqlSession& session, const std::string& database) {
  SchemaSide side;
  side.engine = session.engine();
  side.database = database;
  const SchemaShape schema = session.read_schema(database);
  std::map<std::string, std::vector<std::string>> primary_keys;
  for (const auto& entry : schema.tables) {
    const std::string& table = entry.first;
    const TableShape shape = session.read_table(database, table);
    Json columns = Json::array();
    for (const auto& c : shape.columns) {
      Json column = column_info_json(c);
      column["charset"] = c.charset;
      column["collation"] = c.collation;
      column["defaultExpression"] = c.default_expression;
      // What the table's statement declares, for a table written again on its own engine.
      if (!c.declared_type.empty()) column["declaredType"] = c.declared_type;
      column["declaredNotNull"] = !c.nullable;
      if (c.primary_key) primary_keys[table].push_back(c.name);
      columns.push_back(std::move(column));
    }
    side.tables[table] = std::move(columns);
    // SHOW INDEX rows, one per column, grouped by index in the order of their columns. Indexes on
    // expressions (no plain column) are left out: they cannot be written for another table by name.
    Json indexes = Json::array();
    std::map<std::string, size_t> at;
    std::map<std::string, bool> expression;
    std::vector<std::pair<long, std::string>> order;
    for (const auto& row : shape.indexes) {
      const std::string name = text_of(row, "Key_name");
      if (name == "PRIMARY") continue;
      const std::string column = text_of(row, "Column_name");
      if (column.empty() || column.find('(') != std::string::npos) expression[name] = true;
      if (!at.count(name)) {
        at[name] = indexes.size();
        indexes.push_back(Json{{"name", name},
                               {"columns", Json::array()},
                               {"unique", text_of(row, "Non_unique") == "0"},
                               {"kind", text_of(row, "Index_type")}});
      }
      indexes[at[name]]["columns"].push_back(column);
    }
    Json kept = Json::array();
    for (const auto& i : indexes)
      if (!expression.count(i["name"].get<std::string>())) kept.push_back(i);
    side.indexes[table] = std::move(kept);
    side.foreign_keys[table] = Json::array();
  }
  // An engine that rebuilds a table to change it drops its triggers: their texts are kept to make them again.
  side.triggers = sync_writer(side).triggers(session);
  // Relations come one column pair per row, grouped by constraint.
  std::map<std::pair<std::string, std::string>, size_t> at;
  for (const auto& r : schema.relationships) {
    const std::string table = r.from_table.is_string() ? r.from_table.get<std::string>() : "";
    const std::string name = r.constraint_name.is_string() ? r.constraint_name.get<std::string>() : "";
    if (table.empty() || !side.foreign_keys.contains(table)) continue;
    Json& keys = side.foreign_keys[table];
    auto found = at.find({table, name});
    if (found == at.end()) {
      found = at.emplace(std::make_pair(table, name), keys.size()).first;
      keys.push_back(Json{{"name", name},
                          {"columns", Json::array()},
                          {"refTable", r.to_table},
                          {"refColumns", Json::array()},
                          {"onUpdate", r.on_update},
                          {"onDelete", r.on_delete}});
    }
    Json& key = keys[found->second];
    key["columns"].push_back(r.from_column);
    // SQLite leaves the referenced columns out when they are the referenced table's primary key.
    Json to = r.to_column;
    if (!to.is_string() || to.get<std::string>().empty()) {
      const auto& pk = primary_keys[r.to_table.is_string() ? r.to_table.get<std::string>() : ""];
      const size_t position = key["refColumns"].size();
      to = position < pk.size() ? Json(pk[position]) : Json("");
    }
    key["refColumns"].push_back(to);
  }
  return side;
}

}  // namespace zorva::compare
