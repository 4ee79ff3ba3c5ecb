#include "compare/schema_diff.h"

#include "db/dialect.h"
#include "db/engine_registry.h"
#include "ddl/table_ddl.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace zorva::compare {
namespace {

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Lower case, trimmed, runs of blanks as one space, no blank before "(" or around ",".
std::string squeeze(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : lower(text)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty() && c != '(' && c != ',' && c != ')' && out.back() != '(' && out.back() != ',') out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}
bool flag(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}
std::string column_type(const Json& column) {
  std::string t = text_of(column, "type");
  return t.empty() ? text_of(column, "dataType") : t;
}

struct TypeParts {
  std::string base;  // "varchar", "double precision", "int"
  std::vector<std::string> args;
  std::string rest;  // what follows the arguments ("unsigned", "without time zone")
};

TypeParts parts_of(const std::string& declared) {
  const std::string t = squeeze(declared);
  TypeParts p;
  const auto open = t.find('(');
  if (open == std::string::npos) {
    p.base = t;
  } else {
    p.base = t.substr(0, open);
    while (!p.base.empty() && p.base.back() == ' ') p.base.pop_back();
    const auto close = t.find(')', open);
    std::string inner = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    std::string arg;
    for (char c : inner) {
      if (c == ',') {
        p.args.push_back(arg);
        arg.clear();
      } else if (c != ' ') {
        arg += c;
      }
    }
    p.args.push_back(arg);
    if (close != std::string::npos && close + 1 < t.size()) p.rest = t.substr(close + 1);
    while (!p.rest.empty() && p.rest.front() == ' ') p.rest.erase(0, 1);
  }
  // PostgreSQL writes the time zone after the base ("timestamp without time zone").
  for (const char* suffix : {" without time zone", " with time zone", " unsigned zerofill", " unsigned", " zerofill"}) {
    const std::string s = suffix;
    if (p.base.size() > s.size() && p.base.compare(p.base.size() - s.size(), s.size(), s) == 0) {
      p.rest = s.substr(1) + (p.rest.empty() ? "" : " " + p.rest);
      p.base.erase(p.base.size() - s.size());
    }
  }
  return p;
}

bool one_of(const std::string& value, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* v) { return value == v; });
}

bool is_integer_base(const std::string& b) {
  return one_of(b, {"tinyint", "smallint", "mediumint", "int", "integer", "int2", "int4", "int8", "bigint", "serial",
                    "bigserial", "smallserial"});
}

// The family of a type, shared by every engine.
std::string family(const TypeParts& p) {
  const std::string& b = p.base;
  if ((b == "tinyint" && p.args.size() == 1 && p.args[0] == "1") || b == "boolean" || b == "bool") return "bool";
  if (is_integer_base(b)) return "int";
  if (one_of(b, {"real", "double", "double precision", "float", "float4", "float8"})) return "double";
  if (one_of(b, {"decimal", "numeric", "dec", "number"})) return "decimal";
  if (one_of(b, {"char", "character", "nchar", "bpchar"}))
    return "char(" + (p.args.empty() ? std::string("1") : p.args[0]) + ")";
  if (one_of(b, {"varchar", "character varying", "nvarchar", "varchar2", "varying character", "nvarying character"}))
    return p.args.empty() ? "text" : "varchar(" + p.args[0] + ")";
  if (one_of(b,
             {"text", "tinytext", "mediumtext", "longtext", "clob", "json", "jsonb", "enum", "set", "citext", "uuid"}))
    return "text";
  if (one_of(b, {"blob", "tinyblob", "mediumblob", "longblob", "bytea", "binary", "varbinary"})) return "blob";
  if (b == "date") return "date";
  if (b == "time" || b == "timetz") return "time";
  if (one_of(b, {"datetime", "timestamp", "timestamptz"})) return "datetime";
  return b;
}

std::string integer_size(const std::string& base) {
  if (one_of(base, {"bigint", "int8", "bigserial"})) return "bigint";
  if (one_of(base, {"smallint", "int2", "smallserial", "tinyint", "mediumint"})) return "smallint";
  return "int";
}

// The dialect of an engine id or alias.
const SqlDialect& dialect_for(const std::string& engine) { return sql_dialect(engine_id(engine)); }

std::string qualified(const SchemaSide& side, const std::string& table) {
  const std::string fixed = dialect_for(side.engine).fixed_schema();
  const std::string db = fixed.empty() ? side.database : fixed;
  return (db.empty() ? std::string() : ddl::quote_ident(db) + ".") + ddl::quote_ident(table);
}

// A column default as SQL for the target, or "" when it is an expression that cannot travel.
std::string default_sql(const Json& column, const SqlDialect& target) {
  auto it = column.find("defaultValue");
  if (it == column.end() || it->is_null()) return "";
  std::string value = it->is_string() ? it->get<std::string>() : it->dump();
  const std::string u = upper(value);
  if (u == "CURRENT_TIMESTAMP" || u == "CURRENT_TIMESTAMP()" || u == "NOW()" || u == "LOCALTIMESTAMP")
    return "CURRENT_TIMESTAMP";
  if (u == "NULL") return "";
  if (u == "TRUE" || u == "FALSE") return target.boolean_literal(u == "TRUE");
  bool number = !value.empty();
  bool dot = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if ((c == '-' || c == '+') && i == 0) continue;
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) number = false;
  }
  if (number) return value;
  if (value.find('(') != std::string::npos || value.find("::") != std::string::npos) return "";  // an expression
  return ddl::quote_text(value, target.backslash_escapes());
}

// One column definition for CREATE TABLE / ADD COLUMN / MODIFY COLUMN on the target.
std::string column_definition(const Json& column, const SchemaSide& source, const SchemaSide& target, bool in_pk) {
  const std::string type = type_for_engine(column_type(column), source.engine, target.engine);
  const bool auto_increment = flag(column, "autoIncrement") || flag(column, "isAutoIncrement");
  std::string out = ddl::quote_ident(text_of(column, "name")) + " " + type;
  const bool not_null = flag(column, "notNull") || in_pk;
  const SqlDialect& dialect = dialect_for(target.engine);
  // How each SQL family numbers new rows: PostgreSQL an identity column, MariaDB/MySQL the key's
  // AUTO_INCREMENT, SQLite its rowid key (written by create_table_sql).
  if (dialect.lexical() == sql::Dialect::PostgreSQL && auto_increment && family(parts_of(type)) == "int")
    return out + " GENERATED BY DEFAULT AS IDENTITY NOT NULL";
  out += not_null ? " NOT NULL" : " NULL";
  if (dialect.lexical() == sql::Dialect::MySQL && auto_increment && in_pk) return out + " AUTO_INCREMENT";
  const std::string def = default_sql(column, dialect);
  if (!def.empty()) out += " DEFAULT " + def;
  return out;
}

std::vector<std::string> primary_key(const Json& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns)
    if (flag(c, "primaryKey") || flag(c, "isPrimaryKey")) out.push_back(text_of(c, "name"));
  return out;
}

std::string create_table_sql(const std::string& table, const Json& columns, const SchemaSide& source,
                             const SchemaSide& target) {
  const auto pk = primary_key(columns);
  const bool rowid_key = dialect_for(target.engine).lexical() == sql::Dialect::SQLite;
  std::vector<std::string> lines;
  bool inline_pk = false;
  for (const auto& c : columns) {
    const std::string name = text_of(c, "name");
    const bool in_pk = std::find(pk.begin(), pk.end(), name) != pk.end();
    if (rowid_key && in_pk && pk.size() == 1 && family(parts_of(column_type(c))) == "int") {
      // The rowid key: the only form SQLite fills itself.
      const bool ai = flag(c, "autoIncrement") || flag(c, "isAutoIncrement");
      lines.push_back(ddl::quote_ident(name) + " INTEGER PRIMARY KEY" + (ai ? " AUTOINCREMENT" : ""));
      inline_pk = true;
      continue;
    }
    lines.push_back(column_definition(c, source, target, in_pk));
  }
  if (!pk.empty() && !inline_pk) {
    std::string key = "PRIMARY KEY (";
    for (size_t i = 0; i < pk.size(); ++i) key += (i ? ", " : "") + ddl::quote_ident(pk[i]);
    lines.push_back(key + ")");
  }
  std::string out = "CREATE TABLE " + qualified(target, table) + " (\n";
  for (size_t i = 0; i < lines.size(); ++i) out += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  return out + ");";
}

// SQLite changes columns through the table designer's generator (in place where SQLite can, else a
// rebuild that keeps the data and the indexes). Each change starts from the state the previous
// changes of the same table leave, in the order the differences are listed.
struct SqliteTableState {
  Json columns = Json::array();  // ColumnInfo records
  Json indexes = Json::array();  // designer indexes (the key is carried by the columns)
};

SqliteTableState sqlite_state(const Json& structure) {
  SqliteTableState s;
  if (structure.contains("columns") && structure["columns"].is_array()) s.columns = structure["columns"];
  if (structure.contains("indexes") && structure["indexes"].is_array()) {
    for (const auto& r : structure["indexes"]) {
      const std::string name = text_of(r, "Key_name");
      if (name == "PRIMARY") continue;
      Json* found = nullptr;
      for (auto& i : s.indexes)
        if (i["name"] == name) found = &i;
      if (found) {
        (*found)["columns"].push_back(text_of(r, "Column_name"));
        continue;
      }
      const bool unique = text_of(r, "Non_unique") == "0";
      s.indexes.push_back(Json{{"id", name},
                               {"name", name},
                               {"originalName", name},
                               {"columns", Json::array({text_of(r, "Column_name")})},
                               {"isUnique", unique},
                               {"type", unique ? "UNIQUE" : "NORMAL"},
                               {"method", "BTREE"},
                               {"comment", ""}});
    }
  }
  return s;
}

std::string sqlite_change(const std::string& table, const std::string& engine, SqliteTableState& state,
                          const Json& updated_columns, const Json& updated_indexes) {
  Json request{{"dialect", engine},
               {"database", dialect_for(engine).fixed_schema()},
               {"tableName", table},
               {"originalColumns", state.columns},
               {"updatedColumns", updated_columns},
               {"originalIndexes", state.indexes},
               {"updatedIndexes", updated_indexes}};
  std::string sql = ddl::alter_table(request);
  state.columns = updated_columns;
  for (auto& c : state.columns) c["id"] = c["name"];
  state.indexes = updated_indexes;
  return sql;
}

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

std::string type_key(const std::string& declared, const std::string& engine, bool cross) {
  const TypeParts p = parts_of(declared);
  if (cross) {
    const std::string f = family(p);
    return f == "decimal" ? "decimal" : f;
  }
  std::string key = p.base;
  // MariaDB shows integer display widths that mean nothing for the values (int(11) is int).
  const bool drop_args = dialect_for(engine).integer_display_widths() && is_integer_base(p.base) &&
                         !(p.base == "tinyint" && p.args.size() == 1 && p.args[0] == "1");
  if (!p.args.empty() && !drop_args) {
    key += "(";
    for (size_t i = 0; i < p.args.size(); ++i) key += (i ? "," : "") + p.args[i];
    key += ")";
  }
  if (!p.rest.empty()) key += " " + p.rest;
  return key;
}

std::string type_for_engine(const std::string& declared, const std::string& source_engine,
                            const std::string& target_engine) {
  const TypeParts p = parts_of(declared);
  if (engine_id(source_engine) == engine_id(target_engine) && !p.base.empty()) {
    std::string t = declared;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
    return t;
  }
  const SqlDialect& target = dialect_for(target_engine);
  const std::string f = family(p);
  const std::string args = p.args.empty() ? "" : "(" + p.args[0] + (p.args.size() > 1 ? "," + p.args[1] : "") + ")";
  if (f == "bool") return target.type_name(TypeFamily::Boolean);
  if (f == "int") {
    const std::string size = integer_size(p.base);
    return target.type_name(size == "bigint"     ? TypeFamily::BigInt
                            : size == "smallint" ? TypeFamily::SmallInt
                                                 : TypeFamily::Integer);
  }
  if (f == "double") return target.type_name(TypeFamily::Double);
  if (f == "decimal") return target.type_name(TypeFamily::Decimal) + (args.empty() ? "(38,10)" : args);
  if (f.rfind("char(", 0) == 0 || f.rfind("varchar(", 0) == 0) return f;
  if (f == "blob") return target.type_name(TypeFamily::Blob);
  if (f == "date") return target.type_name(TypeFamily::Date);
  if (f == "time") return target.type_name(TypeFamily::Time);
  if (f == "datetime") return target.type_name(TypeFamily::DateTime);
  return target.type_name(TypeFamily::Text);  // text, and a type only the source engine knows: kept as text
}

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
