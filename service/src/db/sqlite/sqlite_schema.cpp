// The SQLite schema reader: the objects of the database, tables and views with their DDL, columns and
// indexes filling the neutral structs (SHOW INDEX form), view definitions and the foreign keys.
#include "db/sqlite/sqlite_session.h"

#include "db/dialect.h"
#include "db/value.h"
#include "sql/literals.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>

namespace zorva::sqlite {

using sql::quote_ident;

std::string SqliteSession::table_collation(const std::string& table) {
  std::vector<std::string> names;
  Statement q(db_, "SELECT name FROM pragma_table_info(?1)");
  q.bind(1, table);
  while (sqlite3_step(q.get()) == SQLITE_ROW) {
    const std::string column = column_text(q.get(), 0);
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db_, "main", table.c_str(), column.c_str(), nullptr, &collation, nullptr, nullptr,
                                      nullptr) != SQLITE_OK ||
        !collation)
      continue;
    if (std::find(names.begin(), names.end(), collation) == names.end()) names.emplace_back(collation);
  }
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out.empty() ? "BINARY" : out;
}

Json SqliteSession::schema_objects(const std::string&, ObjectDetail detail) {
  const bool names_only = detail == ObjectDetail::Names;
  // Sizes read every page of the file and row counts every row of every table: names only skips both.
  std::map<std::string, std::int64_t> sizes;
  if (!names_only) {
    try {
      Statement q(db_, "SELECT name, SUM(pgsize) FROM dbstat WHERE schema = 'main' GROUP BY name");
      while (sqlite3_step(q.get()) == SQLITE_ROW) sizes[column_text(q.get(), 0)] = sqlite3_column_int64(q.get(), 1);
    } catch (const std::exception&) {
      // dbstat is optional in SQLite builds; sizes stay 0.
    }
  }
  Json tables = Json::array(), views = Json::array();
  Statement q(db_,
              "SELECT type, name FROM main.sqlite_master WHERE type IN ('table', 'view') "
              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  std::vector<std::string> table_names;
  while (sqlite3_step(q.get()) == SQLITE_ROW) {
    const std::string type = column_text(q.get(), 0), name = column_text(q.get(), 1);
    if (type == "view" || names_only)
      (type == "view" ? views : tables).push_back(Json{{"name", name}});
    else
      table_names.push_back(name);
  }
  for (const auto& name : table_names) {
    std::int64_t rows = 0;
    try {
      Statement count(db_, "SELECT COUNT(*) FROM main." + sqlite_dialect().quote_name(name));
      if (sqlite3_step(count.get()) == SQLITE_ROW) rows = sqlite3_column_int64(count.get(), 0);
    } catch (const std::exception&) {
    }
    tables.push_back(Json{{"name", name},
                          {"rows", rows},
                          {"dataLength", sizes[name]},
                          {"engine", "SQLite"},
                          {"collation", table_collation(name)},
                          {"comment", ""}});
  }
  return Json{{"success", true},
              {"tables", tables},
              {"views", views},
              {"functions", Json::array()},
              {"procedures", Json::array()}};
}

TableShape SqliteSession::read_table(const std::string&, const std::string& table) {
  if (!object_exists("main", "table", table) && !object_exists("main", "view", table))
    throw NotFound("Table 'main." + table + "' doesn't exist");
  struct Column {
    std::string name, type;
    bool not_null;
    Json default_value;
    int pk;
    std::string raw_default;
    int hidden;  // 2: a virtual generated column, 3: a stored one
  };
  std::vector<Column> columns;
  {
    Statement q(db_,
                "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) "
                "WHERE hidden IN (0, 2, 3)");
    q.bind(1, table);
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
      Json def = sqlite3_column_type(q.get(), 3) == SQLITE_NULL ? Json(nullptr)
                                                                : default_from_catalogue(column_text(q.get(), 3));
      columns.push_back(Column{column_text(q.get(), 0), column_text(q.get(), 1), sqlite3_column_int(q.get(), 2) != 0,
                               def, sqlite3_column_int(q.get(), 4),
                               sqlite3_column_type(q.get(), 3) == SQLITE_NULL ? "" : column_text(q.get(), 3),
                               sqlite3_column_int(q.get(), 5)});
    }
  }
  int pk_count = 0;
  for (const auto& c : columns) pk_count += c.pk > 0;
  // Index rows in SHOW INDEX form.
  Json indexes = Json::array();
  std::map<std::string, std::string> keys;  // column → PRI/UNI/MUL
  bool has_pk_index = false;
  {
    Statement list(db_, "SELECT name, \"unique\", origin FROM pragma_index_list(?1) ORDER BY seq DESC");
    list.bind(1, table);
    std::vector<std::tuple<std::string, bool, std::string>> found;
    while (sqlite3_step(list.get()) == SQLITE_ROW)
      found.emplace_back(column_text(list.get(), 0), sqlite3_column_int(list.get(), 1) != 0,
                         column_text(list.get(), 2));
    // The primary key first, as MySQL lists it.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return (std::get<2>(a) == "pk") > (std::get<2>(b) == "pk"); });
    for (const auto& [name, unique, origin] : found) {
      Statement info(db_, "SELECT seqno, name FROM pragma_index_info(?1) ORDER BY seqno");
      info.bind(1, name);
      const std::string key_name = origin == "pk" ? "PRIMARY" : name;
      has_pk_index = has_pk_index || origin == "pk";
      bool first = true;
      while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const std::string column = column_text(info.get(), 1);
        indexes.push_back(Json{{"Table", table},
                               {"Non_unique", unique ? 0 : 1},
                               {"Key_name", key_name},
                               {"Seq_in_index", sqlite3_column_int(info.get(), 0) + 1},
                               {"Column_name", column},
                               {"Index_type", "BTREE"},
                               {"Comment", ""},
                               {"Index_comment", ""}});
        if (first && !keys.count(column)) keys[column] = origin == "pk" ? "PRI" : unique ? "UNI" : "MUL";
        first = false;
      }
    }
  }
  if (!has_pk_index && pk_count > 0) {
    // A rowid primary key has no index of its own: list it as MySQL would.
    Json pk_rows = Json::array();
    for (const auto& c : columns)
      if (c.pk > 0)
        pk_rows.push_back(Json{{"Table", table},
                               {"Non_unique", 0},
                               {"Key_name", "PRIMARY"},
                               {"Seq_in_index", c.pk},
                               {"Column_name", c.name},
                               {"Index_type", "BTREE"},
                               {"Comment", ""},
                               {"Index_comment", ""}});
    for (auto& row : indexes) pk_rows.push_back(row);
    indexes = pk_rows;
  }
  TableShape out;
  out.indexes = std::move(indexes);
  for (const auto& c : columns) {
    const bool primary = c.pk > 0;
    const bool auto_increment = primary && pk_count == 1 && base_type(c.type) == "INTEGER";
    auto [length, scale] = type_size(c.type);
    ColumnShape shape;
    shape.name = c.name;
    shape.type = lower_text(c.type);
    shape.declared_type = c.type;
    shape.data_type = lower_text(base_type(c.type));
    shape.length = length;
    shape.scale = scale;
    shape.nullable = !c.not_null;
    shape.default_value = c.default_value;
    shape.primary_key = primary;
    shape.auto_increment = auto_increment;
    shape.key = primary ? "PRI" : (keys.count(c.name) ? keys[c.name] : "");
    // Named as the server engines name them: no INSERT may give such a column a value.
    if (c.hidden == 2) shape.extra = "VIRTUAL GENERATED";
    if (c.hidden == 3) shape.extra = "STORED GENERATED";
    // For the schema comparison: a collating sequence other than BINARY, and whether the default is
    // an expression (CURRENT_TIMESTAMP, 0, (…)) rather than a quoted text.
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db_, "main", table.c_str(), c.name.c_str(), nullptr, &collation, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
        collation && sql::upper(collation) != "BINARY")
      shape.collation = collation;
    shape.default_expression = !c.default_value.is_null() && c.raw_default.rfind('\'', 0) != 0;
    out.columns.push_back(std::move(shape));
  }
  {
    Statement q(db_,
                "SELECT sql FROM main.sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL "
                "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'view' THEN 0 ELSE 1 END, name");
    q.bind(1, table);
    while (sqlite3_step(q.get()) == SQLITE_ROW) out.ddl += column_text(q.get(), 0) + ";\n";
  }
  return out;
}

std::string SqliteSession::view_ddl(const std::string&, const std::string& view) {
  Statement q(db_, "SELECT sql FROM main.sqlite_master WHERE type = 'view' AND name = ?1");
  q.bind(1, view);
  if (sqlite3_step(q.get()) != SQLITE_ROW) throw NotFound("View 'main." + view + "' doesn't exist");
  const std::string text = column_text(q.get(), 0);
  // The select after the first top-level AS that follows VIEW name [(columns)].
  auto tokens = sql::tokenize(text, sql::Dialect::SQLite);
  int depth = 0;
  bool seen_view = false;
  std::string columns;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const auto& t = tokens[k];
    if (!sql::is_significant(t)) continue;
    if (t.text == "(") {
      if (depth == 0 && seen_view) {
        size_t close = k;
        int d = 0;
        for (; close < tokens.size(); ++close) {
          if (tokens[close].text == "(") ++d;
          if (tokens[close].text == ")" && --d == 0) break;
        }
        if (close < tokens.size()) columns = " " + text.substr(t.offset, tokens[close].offset + 1 - t.offset);
      }
      ++depth;
    }
    if (t.text == ")") --depth;
    if (t.kind == sql::TokenKind::Word && sql::upper(t.text) == "VIEW") seen_view = true;
    if (seen_view && depth == 0 && t.kind == sql::TokenKind::Word && sql::upper(t.text) == "AS") {
      std::string select = text.substr(t.offset + t.text.size());
      select.erase(0, select.find_first_not_of(" \t\r\n"));
      return "CREATE OR REPLACE VIEW " + quote_ident("main") + "." + quote_ident(view) + columns + " AS " + select;
    }
  }
  return text;
}

SchemaShape SqliteSession::read_schema(const std::string&) {
  SchemaShape schema;
  std::vector<std::string> names;
  {
    Statement q(db_,
                "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                "ORDER BY name");
    while (sqlite3_step(q.get()) == SQLITE_ROW) names.push_back(column_text(q.get(), 0));
  }
  for (const auto& name : names) {
    schema.table(name) = read_table("main", name).columns;
    Statement fk(db_,
                 "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?1) "
                 "ORDER BY id, seq");
    fk.bind(1, name);
    while (sqlite3_step(fk.get()) == SQLITE_ROW) {
      Json to_column = sqlite3_column_type(fk.get(), 3) == SQLITE_NULL ? Json(nullptr) : Json(column_text(fk.get(), 3));
      RelationShape relation{name, column_text(fk.get(), 2), column_text(fk.get(), 1), to_column,
                             "fk_" + name + "_" + std::to_string(sqlite3_column_int(fk.get(), 0))};
      relation.on_update = column_text(fk.get(), 4);
      relation.on_delete = column_text(fk.get(), 5);
      schema.relationships.push_back(std::move(relation));
    }
  }
  return schema;
}

}  // namespace zorva::sqlite
