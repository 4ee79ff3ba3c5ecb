// The designer's columns and indexes read from a request, and the text every engine's writer shares:
// type, default, name lists. Nothing from the request reaches DDL unchecked: names are quoted, types
// pass check_type_text, numbers must be digits.
#include "ddl/ddl_parts.h"

#include "db/engine_registry.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace zorva::ddl {

// Text of a JSON value that may be a string, a number or absent/null.
std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
  if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
  return it->dump();
}
namespace {

bool truthy(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string())
    return !value.get<std::string>().empty() && value.get<std::string>() != "0" && value.get<std::string>() != "false";
  return false;
}
bool flag(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && truthy(*it);
}

bool is_number(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t start = i;
  bool dot = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !dot)
      dot = true;
    else if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return i > start + (dot ? 1 : 0);
}

}  // namespace

bool names_connection_engine(const std::string& value) {
  const EngineEntry* engine = find_engine(value);
  return engine && engine->open_sql;
}

bool is_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}
bool is_word(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// A type text or a type's argument list: words, numbers, commas, spaces, balanced parentheses and
// single-quoted values ('' inside). Nothing else (no ; or comments) gets into the DDL.
void check_type_text(const std::string& text, const std::string& what) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      ++i;
      while (i < text.size() && !(text[i] == '\'' && (i + 1 >= text.size() || text[i + 1] != '\''))) {
        if (text[i] == '\'' || text[i] == '\\') ++i;  // '' or a backslash escape
        ++i;
      }
      if (i >= text.size()) throw DdlInputError(what + " has an unterminated quote: " + text);
      continue;
    }
    if (c == '(')
      ++depth;
    else if (c == ')') {
      if (--depth < 0) throw DdlInputError(what + " has unbalanced parentheses: " + text);
    } else if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ',' || c == ' ' || c == '.' ||
                 c == '[' || c == ']')) {
      throw DdlInputError(what + " is not a valid type: " + text);
    }
  }
  if (depth != 0) throw DdlInputError(what + " has unbalanced parentheses: " + text);
}

std::vector<Column> read_columns(const Json& request, const char* key) {
  std::vector<Column> out;
  auto it = request.find(key);
  if (it == request.end() || it->is_null()) return out;
  if (!it->is_array()) throw DdlInputError(std::string("Field '") + key + "' must be a list of columns");
  std::set<std::string> names;
  for (const auto& c : *it) {
    if (!c.is_object()) throw DdlInputError(std::string("Field '") + key + "' must be a list of columns");
    Column col;
    col.name = text_of(c, "name");
    col.id = text_of(c, "id");
    if (col.id.empty()) col.id = col.name;
    col.data_type = lower(trim(text_of(c, "dataType")));
    if (col.data_type.empty()) col.data_type = lower(trim(text_of(c, "type")));
    if (col.data_type.empty()) col.data_type = "varchar";
    col.length = trim(text_of(c, "length"));
    col.decimals = trim(text_of(c, "decimals"));
    if (col.decimals == "0") col.decimals.clear();
    col.default_value = text_of(c, "defaultValue");
    col.comment = text_of(c, "comment");
    col.declared = lower(trim(text_of(c, "type")));
    // `nullable` wins when present (a null there means not nullable), else `isNullable`, else true.
    if (c.contains("nullable"))
      col.nullable = truthy(c["nullable"]);
    else if (c.contains("isNullable"))
      col.nullable = truthy(c["isNullable"]);
    col.primary = flag(c, "isPrimaryKey") || flag(c, "primaryKey");
    col.auto_increment =
        flag(c, "isAutoIncrement") || lower(text_of(c, "extra")).find("auto_increment") != std::string::npos;
    if (trim(col.name).empty()) throw DdlInputError("A column has no name");
    if (!names.insert(lower(col.name)).second) throw DdlInputError("Two columns are named '" + col.name + "'");
    out.push_back(std::move(col));
  }
  return out;
}

std::vector<Index> read_indexes(const Json& request, const char* key) {
  std::vector<Index> out;
  auto it = request.find(key);
  if (it == request.end() || it->is_null()) return out;
  if (!it->is_array()) throw DdlInputError(std::string("Field '") + key + "' must be a list of indexes");
  for (const auto& i : *it) {
    if (!i.is_object()) throw DdlInputError(std::string("Field '") + key + "' must be a list of indexes");
    Index index;
    index.name = text_of(i, "name");
    index.original_name = text_of(i, "originalName");
    index.type = upper(text_of(i, "type"));
    index.method = upper(text_of(i, "method"));
    index.comment = text_of(i, "comment");
    index.unique = flag(i, "isUnique") || index.type == "UNIQUE";
    if (i.contains("columns") && i["columns"].is_array())
      for (const auto& c : i["columns"])
        if (c.is_string()) index.columns.push_back(c.get<std::string>());
    if (index.type.empty()) index.type = index.unique ? "UNIQUE" : "NORMAL";
    if (index.type != "NORMAL" && index.type != "UNIQUE" && index.type != "FULLTEXT" && index.type != "SPATIAL")
      throw DdlInputError("Index type must be NORMAL, UNIQUE, FULLTEXT or SPATIAL, not '" + index.type + "'");
    if (!index.method.empty() && index.method != "BTREE" && index.method != "HASH" && index.method != "GIN" &&
        index.method != "GIST" && index.method != "BRIN" && index.method != "SPGIST")
      throw DdlInputError("Index method must be BTREE or HASH (or GIN, GIST, BRIN, SPGIST on PostgreSQL), not '" +
                          index.method + "'");
    if (trim(index.name).empty()) throw DdlInputError("An index has no name");
    if (index.columns.empty()) throw DdlInputError("Index '" + index.name + "' has no columns");
    out.push_back(std::move(index));
  }
  return out;
}

// Types whose size in parentheses MySQL refuses or that take none.
bool takes_no_size(const std::string& type) {
  static const std::set<std::string> none = {"text",       "tinytext", "mediumtext", "longtext", "blob",    "tinyblob",
                                             "mediumblob", "longblob", "json",       "date",     "boolean", "bool",
                                             "geometry",   "point",    "linestring", "polygon"};
  return none.count(type) > 0;
}

const std::string* loaded_type(const Column& c, const Column* original) {
  if (!original || original->declared.empty() || original->data_type != c.data_type || original->length != c.length ||
      original->decimals != c.decimals)
    return nullptr;
  check_type_text(original->declared, "Type of column '" + c.name + "'");
  return &original->declared;
}

void check_size(const Column& c) {
  if (!is_digits(c.length))
    throw DdlInputError("Length of column '" + c.name + "' must be a whole number, not '" + c.length + "'");
  if (!c.decimals.empty() && !is_digits(c.decimals))
    throw DdlInputError("Decimals of column '" + c.name + "' must be a whole number, not '" + c.decimals + "'");
}

// The column's type text: the loaded full type while the user has not touched type, length or
// scale; else built from the designer's fields.
std::string type_text(const Column& c, const Column* original) {
  if (const std::string* loaded = loaded_type(c, original)) return *loaded;
  check_type_text(c.data_type, "Type of column '" + c.name + "'");
  if (c.data_type.find('(') != std::string::npos || c.length.empty() || takes_no_size(c.data_type)) return c.data_type;
  if (c.data_type == "enum" || c.data_type == "set") {
    check_type_text(c.length, "Values of column '" + c.name + "'");
    return c.data_type + "(" + c.length + ")";
  }
  check_size(c);
  if (c.data_type == "float" || c.data_type == "double" || c.data_type == "real")
    return c.decimals.empty() ? c.data_type : c.data_type + "(" + c.length + "," + c.decimals + ")";
  if (c.data_type == "decimal" || c.data_type == "numeric")
    return c.data_type + "(" + c.length + (c.decimals.empty() ? "" : "," + c.decimals) + ")";
  return c.data_type + "(" + c.length + ")";
}

// A default as SQL: numbers and the current-time keywords as they are, anything else as text.
std::string default_text(const std::string& value, const SqlDialect& dialect, bool plain_current_time) {
  const std::string u = upper(trim(value));
  static const std::set<std::string> keywords = {
      "CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP()", "NOW()", "NULL", "CURRENT_DATE",
      "CURRENT_TIME",      "LOCALTIMESTAMP",      "TRUE",  "FALSE"};
  if (keywords.count(u))
    return plain_current_time && (u == "NOW()" || u == "CURRENT_TIMESTAMP()") ? "CURRENT_TIMESTAMP" : u;
  if (u.rfind("CURRENT_TIMESTAMP(", 0) == 0 && u.back() == ')' && is_digits(u.substr(18, u.size() - 19)))
    return plain_current_time ? "CURRENT_TIMESTAMP" : u;
  if (is_number(trim(value))) return trim(value);
  return dialect.text_literal(value);
}

// The primary key's columns: the PRIMARY index when the list has one, else the flagged columns.
std::vector<std::string> primary_key(const std::vector<Column>& columns, const std::vector<Index>& indexes) {
  for (const auto& i : indexes)
    if (i.is_primary()) return i.columns;
  std::vector<std::string> out;
  for (const auto& c : columns)
    if (c.primary) out.push_back(c.name);
  return out;
}

void check_index_columns(const Index& index, const std::vector<Column>& columns) {
  for (const auto& name : index.columns) {
    bool found = false;
    for (const auto& c : columns) found = found || c.name == name;
    if (!found)
      throw DdlInputError("Index '" + index.name + "' uses column '" + name + "', which the table does not have");
  }
}

std::string one_transaction(const std::vector<std::string>& statements) {
  if (statements.size() == 1) return statements.front();
  std::string out = "BEGIN;\n";
  for (const auto& s : statements) out += s + "\n";
  return out + "COMMIT;";
}

}  // namespace zorva::ddl
