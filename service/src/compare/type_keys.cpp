// Declared types compared and carried across engines: a type taken apart into its base, arguments
// and the rest, its family shared by every engine, and the target engine's own type for it.
#include "compare/diff_parts.h"

#include "db/engine_registry.h"

#include <algorithm>
#include <cctype>

namespace zorva::compare {
namespace {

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

}  // namespace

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

namespace {

bool one_of(const std::string& value, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* v) { return value == v; });
}

bool is_integer_base(const std::string& b) {
  return one_of(b, {"tinyint", "smallint", "mediumint", "int", "integer", "int2", "int4", "int8", "bigint", "serial",
                    "bigserial", "smallserial"});
}

}  // namespace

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

namespace {

std::string integer_size(const std::string& base) {
  if (one_of(base, {"bigint", "int8", "bigserial"})) return "bigint";
  if (one_of(base, {"smallint", "int2", "smallserial", "tinyint", "mediumint"})) return "smallint";
  return "int";
}

}  // namespace

const SqlDialect& dialect_for(const std::string& engine) { return sql_dialect(engine_id(engine)); }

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

}  // namespace zorva::compare
