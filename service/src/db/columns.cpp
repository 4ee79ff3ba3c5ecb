#include "db/columns.h"

namespace zorva {
namespace {

std::string extra_of(const ColumnShape& c) {
  if (!c.auto_increment || c.extra.find("auto_increment") != std::string::npos) return c.extra;
  return c.extra.empty() ? "auto_increment" : "auto_increment " + c.extra;
}

}  // namespace

Json column_info_json(const ColumnShape& c) {
  const bool nullable = c.nullable && !c.primary_key;
  return Json{{"id", c.name},
              {"name", c.name},
              {"type", c.type},
              {"dataType", c.data_type},
              {"length", c.length},
              {"numericScale", c.scale},
              {"decimals", c.scale},
              {"nullable", nullable},
              {"isNullable", nullable},
              {"notNull", !nullable},
              {"defaultValue", c.default_value},
              {"primaryKey", c.primary_key},
              {"isPrimaryKey", c.primary_key},
              {"autoIncrement", c.auto_increment},
              {"isAutoIncrement", c.auto_increment},
              {"extra", extra_of(c)},
              {"key", c.primary_key && c.key.empty() ? "PRI" : c.key},
              {"comment", c.comment}};
}

Json schema_column_json(const ColumnShape& column) {
  const Json info = column_info_json(column);
  Json out = Json::object();
  for (const char* key : {"id", "name", "type", "dataType", "nullable", "isNullable", "notNull", "isPrimaryKey",
                          "primaryKey", "defaultValue", "autoIncrement", "isAutoIncrement", "extra", "comment"})
    out[key] = info[key];
  return out;
}

std::vector<ColumnShape>& SchemaShape::table(const std::string& name) {
  if (tables.empty() || tables.back().first != name) {
    for (auto& entry : tables)
      if (entry.first == name) return entry.second;
    tables.emplace_back(name, std::vector<ColumnShape>{});
  }
  return tables.back().second;
}

Json table_structure_json(const TableShape& table) {
  Json columns = Json::array();
  for (const auto& c : table.columns) columns.push_back(column_info_json(c));
  return Json{{"success", true}, {"columns", columns}, {"indexes", table.indexes}, {"ddl", table.ddl}};
}

Json full_schema_json(const SchemaShape& schema) {
  Json tables = Json::object();
  for (const auto& [name, columns] : schema.tables) {
    Json list = Json::array();
    for (const auto& c : columns) list.push_back(schema_column_json(c));
    tables[name] = list;
  }
  Json relationships = Json::array();
  for (const auto& r : schema.relationships)
    relationships.push_back(Json{{"fromTable", r.from_table},
                                 {"fromColumn", r.from_column},
                                 {"toTable", r.to_table},
                                 {"toColumn", r.to_column},
                                 {"constraintName", r.constraint_name}});
  return Json{{"tables", tables}, {"relationships", relationships}};
}

Json default_from_catalogue(const std::string& text) {
  if (text == "NULL" || text.rfind("NULL::", 0) == 0) return nullptr;
  if (text.empty() || text.front() != '\'') return text;
  std::string value;
  size_t i = 1;
  for (; i < text.size(); ++i) {
    if (text[i] == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        value += '\'';
        ++i;
        continue;
      }
      break;
    }
    value += text[i];
  }
  if (i >= text.size()) return text;  // no closing quote
  const std::string rest = text.substr(i + 1);
  if (rest.empty() || rest.rfind("::", 0) == 0) return value;
  return text;
}

std::pair<Json, Json> type_size(const std::string& declared) {
  auto open = declared.find('(');
  auto close = declared.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {nullptr, nullptr};
  const std::string inner = declared.substr(open + 1, close - open - 1);
  auto comma = inner.find(',');
  try {
    Json length = std::stoll(inner.substr(0, comma));
    Json scale = comma == std::string::npos ? Json(nullptr) : Json(std::stoll(inner.substr(comma + 1)));
    return {length, scale};
  } catch (const std::exception&) {
    return {nullptr, nullptr};
  }
}

}  // namespace zorva
