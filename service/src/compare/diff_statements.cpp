// The statements a difference applies to the target: a column's whole definition in the target's terms
// (type, character set and collation, nullability, default, auto-increment, comment), CREATE TABLE with
// its key, indexes and foreign keys, the index and foreign-key statements of the server engines, and
// SQLite's rebuild of a table.
#include "compare/diff_parts.h"

#include "db/engine_registry.h"
#include "ddl/table_ddl.h"
#include "sql/literals.h"

#include <algorithm>
#include <cctype>

namespace zorva::compare {
namespace {

using sql::quote_ident;

bool matches(const std::string& text, bool (*allowed)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}
// Character set and collation names of MariaDB/MySQL, and SQLite's collating sequences.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// MariaDB's ON UPDATE clause: current_timestamp() or current_timestamp(6).
bool on_update_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '(' || c == ')'; }
bool word(const std::string& text) { return matches(text, word_char); }

std::string action(const std::string& a) {
  for (const char* known : {"CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT", "NO ACTION"})
    if (a == known) return a;
  return "NO ACTION";
}

bool is_current_time(const std::string& u) {
  return u == "CURRENT_TIMESTAMP" || u == "CURRENT_TIMESTAMP()" || u == "NOW()" || u == "LOCALTIMESTAMP";
}

bool is_number(const std::string& value) {
  bool digits = false, dot = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if ((c == '-' || c == '+') && i == 0) continue;
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    digits = true;
  }
  return digits;
}

// A column default as SQL for `to`, or "" when there is none or it is an expression that cannot travel.
std::string default_for(const Json& column, const SchemaSide& from, const SchemaSide& to) {
  auto it = column.find("defaultValue");
  if (it == column.end() || it->is_null()) return "";
  const std::string value = it->is_string() ? it->get<std::string>() : it->dump();
  const SqlDialect& target = dialect_for(to.engine);
  // An entry without the flag (an older caller) counts a text with parentheses or a cast as an expression.
  const bool expression = column.contains("defaultExpression")
                              ? flag(column, "defaultExpression")
                              : value.find('(') != std::string::npos || value.find("::") != std::string::npos;
  if (engine_id(from.engine) == engine_id(to.engine)) return expression ? value : target.text_literal(value);
  const std::string u = upper(text::trim(value));
  if (is_current_time(u)) return "CURRENT_TIMESTAMP";
  if (u == "NULL") return "";
  if (u == "TRUE" || u == "FALSE") return target.boolean_literal(u == "TRUE");
  if (is_number(text::trim(value))) return text::trim(value);
  if (expression) return "";
  return target.text_literal(value);
}

sql::Dialect family_of(const SchemaSide& side) { return dialect_for(side.engine).lexical(); }

std::vector<std::string> primary_key(const std::vector<ColumnDef>& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns)
    if (c.primary) out.push_back(c.name);
  return out;
}

std::string pg_comment(const SchemaSide& target, const std::string& table, const ColumnDef& c) {
  return "COMMENT ON COLUMN " + qualified(target, table) + "." + quote_ident(c.name) + " IS " +
         (c.comment.empty() ? "NULL" : dialect_for(target.engine).text_literal(c.comment)) + ";";
}

std::string references(const SchemaSide& target, const ForeignKeyDef& key) {
  // SQLite names the referenced table alone: it is always in the same database.
  const std::string table =
      family_of(target) == sql::Dialect::SQLite ? quote_ident(key.ref_table) : qualified(target, key.ref_table);
  std::string out =
      "FOREIGN KEY (" + name_list(key.columns) + ") REFERENCES " + table + " (" + name_list(key.ref_columns) + ")";
  // RESTRICT is MariaDB's default, and the one way to get it: with foreign-key checks off (as during a
  // synchronisation) MariaDB stores a written RESTRICT as NO ACTION.
  const bool mysql = family_of(target) == sql::Dialect::MySQL;
  for (const auto& [on, what] :
       {std::pair{"DELETE", action(key.on_delete)}, std::pair{"UPDATE", action(key.on_update)}})
    if (!(mysql && what == "RESTRICT")) out += std::string(" ON ") + on + " " + what;
  return out;
}

std::string mysql_index_clause(const IndexDef& i) {
  const std::string kind = i.unique ? "UNIQUE " : (i.kind == "FULLTEXT" || i.kind == "SPATIAL") ? i.kind + " " : "";
  return kind + "KEY " + quote_ident(i.name) + " (" + name_list(i.columns) + ")";
}

// ---- SQLite ----

bool sqlite_rowid_key(const ColumnDef& c, const std::vector<std::string>& pk) {
  return c.primary && pk.size() == 1 && upper(text::trim(c.type)) == "INTEGER";
}

std::string sqlite_column(const ColumnDef& c, const std::vector<std::string>& pk) {
  std::string out = quote_ident(c.name) + " ";
  // The rowid key: the only form SQLite fills itself.
  if (sqlite_rowid_key(c, pk)) return out + "INTEGER PRIMARY KEY" + (c.auto_increment ? " AUTOINCREMENT" : "");
  out += c.type + (c.not_null ? " NOT NULL" : " NULL");
  if (!c.default_sql.empty()) out += " DEFAULT " + c.default_sql;
  if (!c.collation.empty()) out += " COLLATE " + (word(c.collation) ? c.collation : quote_ident(c.collation));
  return out;
}

std::string sqlite_create(const std::string& name, const SqliteTable& t) {
  const auto pk = primary_key(t.columns);
  std::vector<std::string> lines;
  bool inline_pk = false;
  for (const auto& c : t.columns) {
    lines.push_back(sqlite_column(c, pk));
    inline_pk = inline_pk || sqlite_rowid_key(c, pk);
  }
  if (!pk.empty() && !inline_pk) lines.push_back("PRIMARY KEY (" + name_list(pk) + ")");
  for (const auto& i : t.indexes)
    if (sqlite_internal_index(i.name)) lines.push_back("UNIQUE (" + name_list(i.columns) + ")");
  const SchemaSide sqlite{"sqlite", "main"};
  for (const auto& k : t.keys)
    lines.push_back((k.name.empty() ? "" : "CONSTRAINT " + quote_ident(k.name) + " ") + references(sqlite, k));
  std::string out = "CREATE TABLE " + quote_ident("main") + "." + quote_ident(name) + " (\n";
  for (size_t i = 0; i < lines.size(); ++i) out += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  return out + ");";
}

std::string sqlite_create_index(const std::string& table, const IndexDef& i) {
  return std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + quote_ident("main") + "." +
         quote_ident(i.name) + " ON " + quote_ident(table) + " (" + name_list(i.columns) + ");";
}

}  // namespace

std::string qualified(const SchemaSide& side, const std::string& table) {
  const std::string fixed = dialect_for(side.engine).fixed_schema();
  const std::string db = fixed.empty() ? side.database : fixed;
  return (db.empty() ? std::string() : quote_ident(db) + ".") + quote_ident(table);
}

std::string name_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + quote_ident(n);
  return out;
}

ColumnDef column_for(const Json& column, const SchemaSide& from, const SchemaSide& to) {
  ColumnDef d;
  const bool same = engine_id(from.engine) == engine_id(to.engine);
  d.name = text_of(column, "name");
  d.type = type_for_engine(column_type(column), from.engine, to.engine);
  d.primary = flag(column, "primaryKey") || flag(column, "isPrimaryKey");
  d.not_null = flag(column, "notNull") || d.primary;
  d.auto_increment = flag(column, "autoIncrement") || flag(column, "isAutoIncrement");
  // SQLite calls every INTEGER key auto-incrementing; between two SQLite files the declared type says it.
  if (same && family_of(to) == sql::Dialect::SQLite) d.auto_increment = false;
  // Across engines an auto-incrementing integer key becomes SQLite's rowid key.
  if (!same && family_of(to) == sql::Dialect::SQLite && d.primary && d.auto_increment &&
      family(parts_of(d.type)) == "int")
    d.type = "INTEGER";
  d.keyed = d.primary || !text_of(column, "key").empty();
  d.default_sql = d.auto_increment ? "" : default_for(column, from, to);
  if (family_of(to) != sql::Dialect::SQLite) d.comment = text_of(column, "comment");
  if (same) {
    // Character sets and collations are names of the engine's own: checked before they go into SQL.
    const std::string charset = text_of(column, "charset"), collation = text_of(column, "collation");
    if (family_of(to) == sql::Dialect::PostgreSQL) {
      d.collation = collation;  // written as a quoted name
    } else {
      if (word(charset)) d.charset = charset;
      if (word(collation)) d.collation = collation;
    }
    const std::string extra = lower(text_of(column, "extra"));
    const auto at = extra.find("on update ");
    if (at != std::string::npos && matches(extra.substr(at + 10), on_update_char)) d.on_update = extra.substr(at + 10);
  }
  return d;
}

std::vector<ColumnDef> columns_for(const Json& columns, const SchemaSide& from, const SchemaSide& to) {
  std::vector<ColumnDef> out;
  if (columns.is_array())
    for (const auto& c : columns) out.push_back(column_for(c, from, to));
  return out;
}

std::string column_definition(const ColumnDef& c, const SchemaSide& target) {
  const bool pg = family_of(target) == sql::Dialect::PostgreSQL;
  std::string out = quote_ident(c.name) + " " + c.type;
  if (pg) {
    if (!c.collation.empty()) out += " COLLATE " + quote_ident(c.collation);
    // PostgreSQL numbers new rows with an identity column.
    if (c.auto_increment && family(parts_of(c.type)) == "int")
      return out + " GENERATED BY DEFAULT AS IDENTITY NOT NULL";
  } else {
    if (!c.charset.empty()) out += " CHARACTER SET " + c.charset;
    if (!c.collation.empty()) out += " COLLATE " + c.collation;
  }
  out += c.not_null ? " NOT NULL" : " NULL";
  // MariaDB/MySQL number new rows with the key's AUTO_INCREMENT.
  if (!pg && c.auto_increment && c.keyed)
    out += " AUTO_INCREMENT";
  else if (!c.default_sql.empty())
    out += " DEFAULT " + c.default_sql;
  if (!pg && !c.on_update.empty()) out += " ON UPDATE " + c.on_update;
  if (!pg && !c.comment.empty()) out += " COMMENT " + dialect_for(target.engine).text_literal(c.comment);
  return out;
}

std::string add_index_sql(const SchemaSide& target, const std::string& table, const IndexDef& i) {
  if (family_of(target) == sql::Dialect::PostgreSQL) {
    const std::string method = i.kind.empty() || !word(i.kind) ? "" : " USING " + lower(i.kind);
    return std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + quote_ident(i.name) + " ON " +
           qualified(target, table) + method + " (" + name_list(i.columns) + ");";
  }
  if (family_of(target) == sql::Dialect::SQLite) return sqlite_create_index(table, i);
  return "ALTER TABLE " + qualified(target, table) + " ADD " + mysql_index_clause(i) + ";";
}

std::string drop_index_sql(const SchemaSide& target, const std::string& table, const IndexDef& i) {
  if (family_of(target) == sql::Dialect::PostgreSQL)
    // A unique index may stand for a UNIQUE constraint, which only goes with the constraint.
    return "ALTER TABLE " + qualified(target, table) + " DROP CONSTRAINT IF EXISTS " + quote_ident(i.name) +
           ";\nDROP INDEX IF EXISTS " + quote_ident(target.database) + "." + quote_ident(i.name) + ";";
  if (family_of(target) == sql::Dialect::SQLite)
    return "DROP INDEX " + quote_ident("main") + "." + quote_ident(i.name) + ";";
  return "ALTER TABLE " + qualified(target, table) + " DROP INDEX " + quote_ident(i.name) + ";";
}

std::string add_foreign_key_sql(const SchemaSide& target, const std::string& table, const ForeignKeyDef& key) {
  return "ALTER TABLE " + qualified(target, table) + " ADD CONSTRAINT " + quote_ident(key.name) + " " +
         references(target, key) + ";";
}

std::string drop_foreign_key_sql(const SchemaSide& target, const std::string& table, const ForeignKeyDef& key) {
  const bool pg = family_of(target) == sql::Dialect::PostgreSQL;
  return "ALTER TABLE " + qualified(target, table) + (pg ? " DROP CONSTRAINT " : " DROP FOREIGN KEY ") +
         quote_ident(key.name) + ";";
}

std::string modify_column_sql(const SchemaSide& target, const std::string& table, const ColumnDef& c,
                              const ColumnDef& was) {
  const std::string q = qualified(target, table);
  if (family_of(target) != sql::Dialect::PostgreSQL)
    return "ALTER TABLE " + q + " MODIFY COLUMN " + column_definition(c, target) + ";";
  // PostgreSQL changes a column one property at a time; each step is its own statement so that they
  // run in this order (identity off, type, nullability, default, identity on, comment).
  const std::string alter = "ALTER TABLE " + q + " ALTER COLUMN " + quote_ident(c.name) + " ";
  std::vector<std::string> steps;
  const bool identity = c.auto_increment && family(parts_of(c.type)) == "int";
  if (was.auto_increment && !identity) {
    steps.push_back(alter + "DROP IDENTITY IF EXISTS;");
    steps.push_back(alter + "DROP DEFAULT;");  // a serial column's sequence default
  }
  if (type_key(c.type, target.engine, false) != type_key(was.type, target.engine, false) ||
      c.collation != was.collation)
    steps.push_back(alter + "TYPE " + c.type + (c.collation.empty() ? "" : " COLLATE " + quote_ident(c.collation)) +
                    " USING " + quote_ident(c.name) + "::" + c.type + ";");
  steps.push_back(alter + (c.not_null || identity ? "SET NOT NULL;" : "DROP NOT NULL;"));
  if (identity && !was.auto_increment) {
    steps.push_back(alter + "DROP DEFAULT;");
    steps.push_back(alter + "ADD GENERATED BY DEFAULT AS IDENTITY;");
  } else if (!identity) {
    steps.push_back(alter + (c.default_sql.empty() ? "DROP DEFAULT;" : "SET DEFAULT " + c.default_sql + ";"));
  }
  steps.push_back(pg_comment(target, table, c));
  std::string out;
  for (const auto& s : steps) out += (out.empty() ? "" : "\n") + s;
  return out;
}

std::string add_column_sql(const SchemaSide& target, const std::string& table, const ColumnDef& c) {
  std::string out = "ALTER TABLE " + qualified(target, table) + " ADD COLUMN " + column_definition(c, target) + ";";
  if (family_of(target) == sql::Dialect::PostgreSQL && !c.comment.empty()) out += "\n" + pg_comment(target, table, c);
  return out;
}

std::string create_table_sql(const SchemaSide& target, const std::string& table, const std::vector<ColumnDef>& columns,
                             const std::vector<IndexDef>& indexes, const std::vector<ForeignKeyDef>& keys) {
  const sql::Dialect f = family_of(target);
  if (f == sql::Dialect::SQLite) {
    SqliteTable t{columns, indexes, keys, {}};
    std::string out = sqlite_create(table, t);
    for (const auto& i : indexes)
      if (!sqlite_internal_index(i.name)) out += "\n" + sqlite_create_index(table, i);
    return out;
  }
  std::vector<std::string> lines;
  for (const auto& c : columns) lines.push_back(column_definition(c, target));
  const auto pk = primary_key(columns);
  if (!pk.empty()) lines.push_back("PRIMARY KEY (" + name_list(pk) + ")");
  if (f == sql::Dialect::MySQL) {
    for (const auto& i : indexes) lines.push_back(mysql_index_clause(i));
    for (const auto& k : keys) lines.push_back("CONSTRAINT " + quote_ident(k.name) + " " + references(target, k));
  }
  std::string out = "CREATE TABLE " + qualified(target, table) + " (\n";
  for (size_t i = 0; i < lines.size(); ++i) out += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  out += ");";
  if (f == sql::Dialect::PostgreSQL) {
    for (const auto& i : indexes) out += "\n" + add_index_sql(target, table, i);
    for (const auto& c : columns)
      if (!c.comment.empty()) out += "\n" + pg_comment(target, table, c);
  }
  return out;
}

std::string sqlite_rebuild(const std::string& table, const SqliteTable& was, const SqliteTable& becomes) {
  const std::string target = quote_ident("main") + "." + quote_ident(table);
  const std::string temp_name = "_zorva_new_" + table;
  const std::string temp = quote_ident("main") + "." + quote_ident(temp_name);
  // Foreign keys stay off through the rebuild (the synchronisation turns them on again at its end).
  std::string out = "PRAGMA foreign_keys = OFF;\nBEGIN;\n" + sqlite_create(temp_name, becomes) + "\n";
  std::vector<std::string> kept;
  for (const auto& c : becomes.columns)
    if (std::any_of(was.columns.begin(), was.columns.end(), [&](const ColumnDef& w) { return w.name == c.name; }))
      kept.push_back(c.name);
  if (!kept.empty())
    out += "INSERT INTO " + temp + " (" + name_list(kept) + ") SELECT " + name_list(kept) + " FROM " + target + ";\n";
  out += "DROP TABLE " + target + ";\n";
  out += "ALTER TABLE " + temp + " RENAME TO " + quote_ident(table) + ";\n";
  for (const auto& i : becomes.indexes)
    if (!sqlite_internal_index(i.name)) out += sqlite_create_index(table, i) + "\n";
  // Dropping the old table dropped its triggers.
  for (const auto& t : becomes.triggers) out += t + ";\n";
  return out + "COMMIT;";
}

}  // namespace zorva::compare
