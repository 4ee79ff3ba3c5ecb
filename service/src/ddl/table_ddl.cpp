#include "ddl/table_ddl.h"

#include "db/engine_registry.h"
#include "sql/lexer.h"
#include "sql/literals.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zorva::ddl {
namespace {

// The generators are one per SQL family; an engine's DDL is written by its family's.
using Dialect = sql::Dialect;

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
std::string trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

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

// The connection's engine named by the request: an explicit `dialect`, else an `engine` whose value
// is a connection type (a storage engine such as InnoDB leaves the MySQL form).
Dialect dialect_of(const Json& request) {
  for (const char* key : {"dialect", "engine"}) {
    const EngineEntry* engine = find_engine(text_of(request, key));
    if (engine && engine->dialect) return engine->dialect->lexical();
  }
  return Dialect::MySQL;
}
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

}  // namespace

std::string quote_ident(const std::string& name) { return sql::quote_ident(name); }

std::string quote_text(const std::string& text, bool mysql_family) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += '\'';
    else if (c == '\\' && mysql_family)
      out += '\\';
    out += c;
  }
  return out + "'";
}

namespace {

struct Column {
  std::string id, name, data_type, length, decimals, default_value, comment;
  std::string declared;  // the loaded full type ("int(10) unsigned"), empty for designer columns
  bool nullable = true, primary = false, auto_increment = false;
};

struct Index {
  std::string name, original_name, type, method, comment;
  std::vector<std::string> columns;
  bool unique = false;
  bool is_primary() const { return upper(name) == "PRIMARY"; }
};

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

// The column's type text: the loaded full type while the user has not touched type, length or
// scale; else built from the designer's fields.
std::string type_text(const Column& c, const Column* original) {
  if (original && !original->declared.empty() && original->data_type == c.data_type && original->length == c.length &&
      original->decimals == c.decimals) {
    check_type_text(original->declared, "Type of column '" + c.name + "'");
    return original->declared;
  }
  check_type_text(c.data_type, "Type of column '" + c.name + "'");
  if (c.data_type.find('(') != std::string::npos || c.length.empty() || takes_no_size(c.data_type)) return c.data_type;
  if (c.data_type == "enum" || c.data_type == "set") {
    check_type_text(c.length, "Values of column '" + c.name + "'");
    return c.data_type + "(" + c.length + ")";
  }
  if (!is_digits(c.length))
    throw DdlInputError("Length of column '" + c.name + "' must be a whole number, not '" + c.length + "'");
  if (!c.decimals.empty() && !is_digits(c.decimals))
    throw DdlInputError("Decimals of column '" + c.name + "' must be a whole number, not '" + c.decimals + "'");
  if (c.data_type == "float" || c.data_type == "double" || c.data_type == "real")
    return c.decimals.empty() ? c.data_type : c.data_type + "(" + c.length + "," + c.decimals + ")";
  if (c.data_type == "decimal" || c.data_type == "numeric")
    return c.data_type + "(" + c.length + (c.decimals.empty() ? "" : "," + c.decimals) + ")";
  return c.data_type + "(" + c.length + ")";
}

// A default as SQL: numbers and the current-time keywords as they are, anything else as text.
std::string default_text(const std::string& value, Dialect dialect) {
  const std::string u = upper(trim(value));
  static const std::set<std::string> keywords = {
      "CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP()", "NOW()", "NULL", "CURRENT_DATE",
      "CURRENT_TIME",      "LOCALTIMESTAMP",      "TRUE",  "FALSE"};
  if (keywords.count(u))
    return dialect == Dialect::SQLite && (u == "NOW()" || u == "CURRENT_TIMESTAMP()") ? "CURRENT_TIMESTAMP" : u;
  if (u.rfind("CURRENT_TIMESTAMP(", 0) == 0 && u.back() == ')' && is_digits(u.substr(18, u.size() - 19)))
    return dialect == Dialect::SQLite ? "CURRENT_TIMESTAMP" : u;
  if (is_number(trim(value))) return trim(value);
  return quote_text(value, dialect == Dialect::MySQL);
}

std::string sqlite_type(const Column& c, const Column* original) {
  const std::string t = type_text(c, original);
  if (c.data_type == "enum" || c.data_type == "set" || t.rfind("enum(", 0) == 0 || t.rfind("set(", 0) == 0)
    return "text";
  return t;
}

// One column definition (without the name's position).
std::string column_definition(const Column& c, const Column* original, Dialect dialect, bool in_pk,
                              bool inline_sqlite_pk) {
  std::string out = quote_ident(c.name) + " ";
  if (dialect == Dialect::SQLite) {
    if (inline_sqlite_pk) return out + "INTEGER PRIMARY KEY AUTOINCREMENT";
    out += sqlite_type(c, original);
  } else {
    out += type_text(c, original);
  }
  out += c.nullable && !in_pk ? " NULL" : " NOT NULL";
  if (!c.default_value.empty() && !(c.auto_increment && dialect == Dialect::MySQL))
    out += " DEFAULT " + default_text(c.default_value, dialect);
  if (dialect == Dialect::MySQL) {
    if (c.auto_increment) out += " AUTO_INCREMENT";
    if (!c.comment.empty()) out += " COMMENT " + quote_text(c.comment, true);
  }
  return out;
}

std::string column_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + quote_ident(n);
  return out;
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

// MySQL index clause inside CREATE/ALTER TABLE (without ADD).
std::string mysql_index_clause(const Index& i) {
  std::string out;
  if (i.type == "FULLTEXT")
    out = "FULLTEXT KEY ";
  else if (i.type == "SPATIAL")
    out = "SPATIAL KEY ";
  else if (i.unique)
    out = "UNIQUE KEY ";
  else
    out = "KEY ";
  out += quote_ident(i.name) + " (" + column_list(i.columns) + ")";
  if (!i.method.empty() && i.type != "FULLTEXT" && i.type != "SPATIAL") out += " USING " + i.method;
  if (!i.comment.empty()) out += " COMMENT " + quote_text(i.comment, true);
  return out;
}

std::string sqlite_create_index(const std::string& table, const Index& i) {
  return std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + quote_ident("main") + "." +
         quote_ident(i.name) + " ON " + quote_ident(table) + " (" + column_list(i.columns) + ");";
}

std::string table_options(const Json& request) {
  std::string out;
  const std::string engine = text_of(request, "engine");
  const std::string charset = text_of(request, "charset");
  const std::string collation = text_of(request, "collation");
  const std::string start = trim(text_of(request, "autoIncrementStart"));
  const std::string comment = text_of(request, "tableComment");
  if (!engine.empty() && !names_connection_engine(engine)) {
    if (!is_word(engine)) throw DdlInputError("Storage engine '" + engine + "' is not a valid name");
    out += " ENGINE=" + engine;
  }
  if (!charset.empty()) {
    if (!is_word(charset)) throw DdlInputError("Character set '" + charset + "' is not a valid name");
    out += " DEFAULT CHARSET=" + charset;
  }
  if (!collation.empty()) {
    if (!is_word(collation)) throw DdlInputError("Collation '" + collation + "' is not a valid name");
    out += " COLLATE=" + collation;
  }
  if (!start.empty()) {
    if (!is_digits(start)) throw DdlInputError("Auto-increment start must be a whole number, not '" + start + "'");
    out += " AUTO_INCREMENT=" + start;
  }
  if (!comment.empty()) out += " COMMENT=" + quote_text(comment, true);
  return out;
}

std::string qualified(const std::string& database, const std::string& table, Dialect dialect) {
  const std::string db = dialect == Dialect::SQLite ? "main" : database;
  return db.empty() ? quote_ident(table) : quote_ident(db) + "." + quote_ident(table);
}

// The body of CREATE TABLE (the lines between the parentheses).
std::string create_body(const std::vector<Column>& columns, const std::vector<Index>& indexes, Dialect dialect,
                        const std::map<std::string, const Column*>& originals,
                        std::vector<const Index*>& sqlite_indexes) {
  if (columns.empty()) throw DdlInputError("A table needs at least one column");
  for (const auto& i : indexes) check_index_columns(i, columns);
  const auto pk = primary_key(columns, indexes);
  // SQLite makes an auto-increment column the rowid key inline.
  std::string inline_pk;
  if (dialect == Dialect::SQLite && pk.size() == 1)
    for (const auto& c : columns)
      if (c.name == pk.front() && c.auto_increment) inline_pk = c.name;
  std::vector<std::string> lines;
  for (const auto& c : columns) {
    auto o = originals.find(c.id);
    const bool in_pk = std::find(pk.begin(), pk.end(), c.name) != pk.end();
    lines.push_back(
        "  " + column_definition(c, o == originals.end() ? nullptr : o->second, dialect, in_pk, c.name == inline_pk));
  }
  if (!pk.empty() && inline_pk.empty()) lines.push_back("  PRIMARY KEY (" + column_list(pk) + ")");
  for (const auto& i : indexes) {
    if (i.is_primary()) continue;
    if (dialect == Dialect::MySQL)
      lines.push_back("  " + mysql_index_clause(i));
    else
      sqlite_indexes.push_back(&i);
  }
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) out += lines[k] + (k + 1 < lines.size() ? ",\n" : "\n");
  return out;
}

bool same_definition(const Column& a, const Column& b) {
  return a.name == b.name && a.data_type == b.data_type && a.length == b.length && a.decimals == b.decimals &&
         a.nullable == b.nullable && a.default_value == b.default_value && a.auto_increment == b.auto_increment &&
         a.comment == b.comment;
}

bool same_index(const Index& a, const Index& b) {
  return a.name == b.name && a.columns == b.columns && a.unique == b.unique && a.type == b.type &&
         (a.method.empty() ? "BTREE" : a.method) == (b.method.empty() ? "BTREE" : b.method) && a.comment == b.comment;
}

struct Plan {
  std::vector<const Column*> dropped;                            // originals with no updated column
  std::vector<std::pair<const Column*, const Column*>> matched;  // (original, updated) in updated order
  std::vector<const Column*> added;                              // updated columns with no original
  std::vector<const Index*> dropped_indexes, added_indexes;
  bool pk_changed = false;
  std::vector<std::string> old_pk, new_pk;
};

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

// ---- PostgreSQL ----------------------------------------------------------------------------------
// A "database" of the workbench is a schema of the connected PostgreSQL database. Names are quoted
// with double quotes; text literals follow standard_conforming_strings (only quotes doubled).
// PostgreSQL cannot move a column: a changed order is named in a comment of the preview and the
// columns keep their places.

std::string pg_ident(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
std::string pg_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + pg_ident(n);
  return out;
}
std::string pg_qualified(const std::string& schema, const std::string& name) {
  return schema.empty() ? pg_ident(name) : pg_ident(schema) + "." + pg_ident(name);
}

bool is_integer_type(const std::string& t) {
  static const std::set<std::string> ints = {"tinyint", "smallint", "mediumint", "int", "integer",
                                             "bigint",  "int2",     "int4",      "int8"};
  return ints.count(t) > 0;
}

// The designer offers MySQL's type names; each becomes the PostgreSQL type closest to it.
std::string pg_type(const Column& c, const Column* original) {
  if (original && !original->declared.empty() && original->data_type == c.data_type && original->length == c.length &&
      original->decimals == c.decimals) {
    check_type_text(original->declared, "Type of column '" + c.name + "'");
    return original->declared;
  }
  const std::string t = c.data_type;
  check_type_text(t, "Type of column '" + c.name + "'");
  if (t.find('(') != std::string::npos) return t;
  static const std::map<std::string, std::string> plain = {
      {"tinyint", "smallint"}, {"mediumint", "integer"},  {"int", "integer"},
      {"year", "smallint"},    {"datetime", "timestamp"}, {"double", "double precision"},
      {"tinytext", "text"},    {"mediumtext", "text"},    {"longtext", "text"},
      {"tinyblob", "bytea"},   {"blob", "bytea"},         {"mediumblob", "bytea"},
      {"longblob", "bytea"},   {"enum", "text"},          {"set", "text"},
      {"bool", "boolean"}};
  if ((t == "datetime" || t == "timestamp" || t == "time") && is_digits(c.length) && c.length.size() == 1) {
    return (t == "time" ? "time(" : "timestamp(") + c.length + ")";  // fractional seconds, 0 to 6
  }
  if (is_integer_type(t) || plain.count(t)) {
    auto it = plain.find(t);
    return it == plain.end() ? t : it->second;  // integer widths and MySQL sizes do not carry over
  }
  if (c.length.empty() || takes_no_size(t) || t == "timestamp" || t == "time" || t == "float" || t == "real") {
    return t == "float" && !c.decimals.empty() ? "double precision" : t;
  }
  if (!is_digits(c.length))
    throw DdlInputError("Length of column '" + c.name + "' must be a whole number, not '" + c.length + "'");
  if (!c.decimals.empty() && !is_digits(c.decimals))
    throw DdlInputError("Decimals of column '" + c.name + "' must be a whole number, not '" + c.decimals + "'");
  if (t == "decimal" || t == "numeric") return t + "(" + c.length + (c.decimals.empty() ? "" : "," + c.decimals) + ")";
  return t + "(" + c.length + ")";
}

// An auto-increment column is an identity column; it needs an integer type (serial types are their own).
bool pg_serial_type(const std::string& t) { return t == "serial" || t == "bigserial" || t == "smallserial"; }

std::string pg_identity(const std::string& start) {
  return "GENERATED BY DEFAULT AS IDENTITY" + (start.empty() ? std::string() : " (START WITH " + start + ")");
}

std::string pg_column_definition(const Column& c, const Column* original, bool in_pk, const std::string& start) {
  std::string type = pg_type(c, original);
  std::string out = pg_ident(c.name) + " " + type;
  const bool identity = c.auto_increment && !pg_serial_type(lower(type));
  if (identity) {
    if (!is_integer_type(lower(type))) {
      throw DdlInputError("Auto-increment column '" + c.name + "' needs an integer type on PostgreSQL, not '" + type +
                          "'");
    }
    out += " " + pg_identity(start);
  }
  out += (c.nullable && !in_pk && !c.auto_increment) ? " NULL" : " NOT NULL";
  if (!c.default_value.empty() && !c.auto_increment)
    out += " DEFAULT " + default_text(c.default_value, Dialect::PostgreSQL);
  return out;
}

void check_pg_index(const Index& i) {
  if (i.type == "FULLTEXT" || i.type == "SPATIAL") {
    throw DdlInputError("PostgreSQL has no " + i.type + " index type: index '" + i.name +
                        "' can be NORMAL or UNIQUE, with the method GIN or GIST for full-text and geometric data");
  }
}

std::string pg_create_index(const std::string& schema, const std::string& table, const Index& i) {
  check_pg_index(i);
  std::string out = std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + pg_ident(i.name) + " ON " +
                    pg_qualified(schema, table);
  if (!i.method.empty() && i.method != "BTREE") out += " USING " + lower(i.method);
  out += " (" + pg_list(i.columns) + ");";
  if (!i.comment.empty())
    out += "\nCOMMENT ON INDEX " + pg_qualified(schema, i.name) + " IS " + quote_text(i.comment, false) + ";";
  return out;
}

std::string pg_comment_on_column(const std::string& schema, const std::string& table, const Column& c) {
  return "COMMENT ON COLUMN " + pg_qualified(schema, table) + "." + pg_ident(c.name) + " IS " +
         (c.comment.empty() ? std::string("NULL") : quote_text(c.comment, false)) + ";";
}

std::string pg_create(const Json& request, const std::vector<Column>& columns, const std::vector<Index>& indexes) {
  const std::string schema = text_of(request, "database");
  const std::string table = text_of(request, "tableName");
  if (columns.empty()) throw DdlInputError("A table needs at least one column");
  const std::string start = trim(text_of(request, "autoIncrementStart"));
  if (!start.empty() && !is_digits(start))
    throw DdlInputError("Auto-increment start must be a whole number, not '" + start + "'");
  for (const auto& i : indexes) {
    check_index_columns(i, columns);
    if (!i.is_primary()) check_pg_index(i);
  }
  const auto pk = primary_key(columns, indexes);
  std::vector<std::string> lines;
  for (const auto& c : columns) {
    const bool in_pk = std::find(pk.begin(), pk.end(), c.name) != pk.end();
    lines.push_back("  " + pg_column_definition(c, nullptr, in_pk, start));
  }
  if (!pk.empty()) lines.push_back("  PRIMARY KEY (" + pg_list(pk) + ")");
  std::string out = "CREATE TABLE " + pg_qualified(schema, table) + " (\n";
  for (size_t k = 0; k < lines.size(); ++k) out += lines[k] + (k + 1 < lines.size() ? ",\n" : "\n");
  out += ");";
  for (const auto& i : indexes)
    if (!i.is_primary()) out += "\n" + pg_create_index(schema, table, i);
  const std::string comment = text_of(request, "tableComment");
  if (!comment.empty())
    out += "\nCOMMENT ON TABLE " + pg_qualified(schema, table) + " IS " + quote_text(comment, false) + ";";
  for (const auto& c : columns)
    if (!c.comment.empty()) out += "\n" + pg_comment_on_column(schema, table, c);
  // Several statements run as one: a failure half way leaves nothing behind.
  return out.find('\n') == std::string::npos || out.find(";\n") == std::string::npos ? out
                                                                                     : "BEGIN;\n" + out + "\nCOMMIT;";
}

std::string pg_alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                     const std::vector<Index>& original_indexes, const std::vector<Index>& updated_indexes) {
  const Plan plan = make_plan(original, updated, original_indexes, updated_indexes);
  const std::string schema = text_of(request, "database");
  const std::string table = text_of(request, "tableName");
  const std::string target = pg_qualified(schema, table);
  std::vector<std::string> statements, notes;
  std::vector<std::string> clauses;  // of one ALTER TABLE, in order
  auto flush = [&] {
    if (clauses.empty()) return;
    std::string s = "ALTER TABLE " + target + "\n";
    for (size_t k = 0; k < clauses.size(); ++k) s += "  " + clauses[k] + (k + 1 < clauses.size() ? ",\n" : ";");
    statements.push_back(s);
    clauses.clear();
  };

  // Indexes whose definition changed are dropped and made again; a rename alone is a rename.
  std::vector<const Index*> added_indexes;
  std::set<const Index*> renamed;
  for (const auto* i : plan.added_indexes) {
    const Index* was = nullptr;
    for (const auto* d : plan.dropped_indexes)
      if (!i->original_name.empty() && d->name == i->original_name) was = d;
    if (was) {
      Index same = *was;
      same.name = i->name;
      if (same_index(same, *i)) {
        renamed.insert(was);
        statements.push_back("ALTER INDEX " + pg_qualified(schema, was->name) + " RENAME TO " + pg_ident(i->name) +
                             ";");
        continue;
      }
    }
    added_indexes.push_back(i);
  }
  for (const auto* i : plan.dropped_indexes) {
    if (renamed.count(i)) continue;
    // A unique constraint owns its index: drop the constraint when there is one, else the index.
    statements.push_back("ALTER TABLE " + target + " DROP CONSTRAINT IF EXISTS " + pg_ident(i->name) + ";");
    statements.push_back("DROP INDEX IF EXISTS " + pg_qualified(schema, i->name) + ";");
  }
  if (plan.pk_changed && !plan.old_pk.empty()) {
    // The key's constraint is named by whoever made the table: look it up.
    const std::string tag = "$zorva_pk$";
    const std::string literal = quote_text(target, false);
    if (target.find(tag) != std::string::npos) throw DdlInputError("The table name contains " + tag);
    std::string format_text;
    for (char c : "ALTER TABLE " + target + " DROP CONSTRAINT %I")
      format_text += c == '\'' ? std::string("''") : std::string(1, c);
    statements.push_back("DO " + tag +
                         "DECLARE k text; BEGIN SELECT conname INTO k FROM pg_constraint WHERE conrelid = " + literal +
                         "::regclass AND contype = 'p'; IF k IS NOT NULL THEN EXECUTE format('" + format_text +
                         "', k); END IF; END" + tag + ";");
  }
  for (const auto* c : plan.dropped) clauses.push_back("DROP COLUMN " + pg_ident(c->name));
  flush();

  // Renames first (a statement of their own), then every other change under the new name.
  for (const auto& [o, u] : plan.matched)
    if (o->name != u->name)
      statements.push_back("ALTER TABLE " + target + " RENAME COLUMN " + pg_ident(o->name) + " TO " +
                           pg_ident(u->name) + ";");
  std::vector<std::string> after;  // comments and sequence positions, once the columns are in place
  for (const auto& [o, u] : plan.matched) {
    const std::string name = pg_ident(u->name);
    const bool in_pk = std::find(plan.new_pk.begin(), plan.new_pk.end(), u->name) != plan.new_pk.end();
    const bool type_changed = o->data_type != u->data_type || o->length != u->length || o->decimals != u->decimals;
    if (type_changed) {
      const std::string type = pg_type(*u, o);
      clauses.push_back("ALTER COLUMN " + name + " TYPE " + type + " USING " + name + "::" + type);
    }
    if (o->auto_increment && !u->auto_increment) {
      // An identity column takes no default until the identity is gone; a serial column's default is
      // its sequence, replaced here.
      clauses.push_back("ALTER COLUMN " + name + " DROP IDENTITY IF EXISTS");
      after.insert(
          after.begin(),
          "ALTER TABLE " + target + " ALTER COLUMN " + name +
              (u->default_value.empty() ? " DROP DEFAULT;"
                                        : " SET DEFAULT " + default_text(u->default_value, Dialect::PostgreSQL) + ";"));
    } else if (!u->auto_increment && o->default_value != u->default_value) {
      clauses.push_back(u->default_value.empty() ? "ALTER COLUMN " + name + " DROP DEFAULT"
                                                 : "ALTER COLUMN " + name + " SET DEFAULT " +
                                                       default_text(u->default_value, Dialect::PostgreSQL));
    }
    const bool was_not_null = !o->nullable || o->auto_increment;
    const bool not_null = !u->nullable || in_pk || u->auto_increment;
    if (not_null && !was_not_null) clauses.push_back("ALTER COLUMN " + name + " SET NOT NULL");
    if (!not_null && was_not_null) clauses.push_back("ALTER COLUMN " + name + " DROP NOT NULL");
    if (u->auto_increment && !o->auto_increment) {
      const std::string type = lower(pg_type(*u, o));
      if (!is_integer_type(type))
        throw DdlInputError("Auto-increment column '" + u->name + "' needs an integer type on PostgreSQL, not '" +
                            type + "'");
      if (!o->default_value.empty()) clauses.push_back("ALTER COLUMN " + name + " DROP DEFAULT");
      clauses.push_back("ALTER COLUMN " + name + " ADD " + pg_identity(""));
      // The sequence continues after the rows already there.
      after.push_back("SELECT setval(pg_get_serial_sequence(" + quote_text(target, false) + ", " +
                      quote_text(u->name, false) + "), COALESCE(MAX(" + name + "), 0) + 1, false) FROM " + target +
                      ";");
    }
    if (o->comment != u->comment) after.push_back(pg_comment_on_column(schema, table, *u));
  }
  // Added columns go at the end: PostgreSQL has no FIRST / AFTER.
  for (const auto* c : plan.added) {
    const bool in_pk = std::find(plan.new_pk.begin(), plan.new_pk.end(), c->name) != plan.new_pk.end();
    clauses.push_back("ADD COLUMN " + pg_column_definition(*c, nullptr, in_pk, ""));
    if (!c->comment.empty()) after.push_back(pg_comment_on_column(schema, table, *c));
  }
  if (plan.pk_changed && !plan.new_pk.empty()) clauses.push_back("ADD PRIMARY KEY (" + pg_list(plan.new_pk) + ")");
  flush();
  for (const auto* i : added_indexes) {
    check_index_columns(*i, updated);
    statements.push_back(pg_create_index(schema, table, *i));
  }
  for (auto& a : after) statements.push_back(a);

  // The order PostgreSQL will keep: the remaining columns where they were, added ones at the end.
  std::vector<std::string> kept_order, wanted_order;
  for (const auto& c : original)
    if (std::find(plan.dropped.begin(), plan.dropped.end(), &c) == plan.dropped.end()) kept_order.push_back(c.id);
  for (const auto* c : plan.added) kept_order.push_back(c->id);
  for (const auto& c : updated) wanted_order.push_back(c.id);
  if (kept_order != wanted_order) {
    notes.push_back(
        "-- PostgreSQL cannot change the order of columns: existing columns keep their places and new ones are added "
        "at the end.");
  }
  std::string note_text;
  for (const auto& n : notes) note_text += n + "\n";
  if (statements.empty()) return note_text + kNoChanges;
  std::string out = note_text;
  if (statements.size() == 1) return out + statements.front();
  out += "BEGIN;\n";
  for (const auto& s : statements) out += s + "\n";
  return out + "COMMIT;";
}

}  // namespace

std::string create_table(const Json& request) {
  const Dialect dialect = dialect_of(request);
  const std::string table = text_of(request, "tableName");
  if (trim(table).empty()) throw DdlInputError("The table needs a name");
  const auto columns = read_columns(request, "columns");
  const auto indexes = read_indexes(request, "indexes");
  if (dialect == Dialect::PostgreSQL) return pg_create(request, columns, indexes);
  std::vector<const Index*> sqlite_indexes;
  std::string out = "CREATE TABLE " + qualified(text_of(request, "database"), table, dialect) + " (\n" +
                    create_body(columns, indexes, dialect, {}, sqlite_indexes) + ")";
  if (dialect == Dialect::MySQL) return out + table_options(request) + ";";
  out += ";";
  for (const auto* i : sqlite_indexes) out += "\n" + sqlite_create_index(table, *i);
  return out;
}

std::string alter_table(const Json& request) {
  const Dialect dialect = dialect_of(request);
  if (trim(text_of(request, "tableName")).empty()) throw DdlInputError("The table needs a name");
  const auto original = read_columns(request, "originalColumns");
  const auto updated = read_columns(request, "updatedColumns");
  const auto original_indexes = read_indexes(request, "originalIndexes");
  const auto updated_indexes = read_indexes(request, "updatedIndexes");
  if (updated.empty()) throw DdlInputError("A table needs at least one column");
  if (dialect == Dialect::PostgreSQL) return pg_alter(request, original, updated, original_indexes, updated_indexes);
  return dialect == Dialect::SQLite ? sqlite_alter(request, original, updated, original_indexes, updated_indexes)
                                    : mysql_alter(request, original, updated, original_indexes, updated_indexes);
}

}  // namespace zorva::ddl
