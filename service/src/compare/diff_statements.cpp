// A column entry of one side as the target is to have it (type, character set and collation,
// nullability, default, auto-increment, comment), the pieces every engine's sync writer shares, and
// the writer of an engine (db/<engine>/*_sync.cpp), chosen through the engine registry.
#include "compare/diff_parts.h"

#include "db/engine_registry.h"
#include "sql/literals.h"

#include <algorithm>
#include <cctype>

namespace zorva::compare {
namespace {

bool matches(const std::string& text, bool (*allowed)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}
// Character set and collation names, and collating sequences.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// An ON UPDATE clause: current_timestamp() or current_timestamp(6).
bool on_update_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '(' || c == ')'; }
std::string action(const std::string& a) {
  for (const char* known : {"CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT", "NO ACTION"})
    if (a == known) return a;
  return "NO ACTION";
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

}  // namespace

std::string qualified(const SchemaSide& side, const std::string& table) {
  const std::string fixed = dialect_for(side.engine).fixed_schema();
  const std::string db = fixed.empty() ? side.database : fixed;
  return dialect_for(side.engine).qualified(db, table);
}

ColumnDef column_for(const Json& column, const SchemaSide& from, const SchemaSide& to) {
  ColumnDef d;
  const bool same = engine_id(from.engine) == engine_id(to.engine);
  d.name = text_of(column, "name");
  const std::string declared = same ? text_of(column, "declaredType") : "";
  d.type = type_for_engine(declared.empty() ? column_type(column) : declared, from.engine, to.engine);
  d.primary = flag(column, "primaryKey") || flag(column, "isPrimaryKey");
  d.not_null = flag(column, "notNull") || d.primary;
  d.declared_not_null = same && flag(column, "declaredNotNull");
  d.auto_increment = flag(column, "autoIncrement") || flag(column, "isAutoIncrement");
  const SchemaSyncWriter& writer = sync_writer(to);
  writer.adapt_key(d, same);
  d.keyed = d.primary || !text_of(column, "key").empty();
  d.default_sql = d.auto_increment ? "" : default_for(column, from, to);
  if (writer.keeps_comments()) d.comment = text_of(column, "comment");
  if (same) {
    // Character sets and collations are names of the engine's own: checked before they go into SQL.
    writer.set_collation(d, text_of(column, "charset"), text_of(column, "collation"));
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

std::vector<std::string> primary_key(const std::vector<ColumnDef>& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns)
    if (c.primary) out.push_back(c.name);
  return out;
}

bool word(const std::string& text) { return matches(text, word_char); }

std::string create_statement(const std::string& qualified_name, const std::vector<std::string>& lines) {
  std::string out = "CREATE TABLE " + qualified_name + " (\n";
  for (size_t i = 0; i < lines.size(); ++i) out += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  return out + ");";
}

std::string references_clause(const SqlDialect& dialect, const std::string& table_text, const ForeignKeyDef& key,
                              bool restrict_is_default) {
  std::string out = "FOREIGN KEY (" + dialect.name_list(key.columns) + ") REFERENCES " + table_text + " (" +
                    dialect.name_list(key.ref_columns) + ")";
  for (const auto& [on, what] :
       {std::pair{"DELETE", action(key.on_delete)}, std::pair{"UPDATE", action(key.on_update)}})
    if (!(restrict_is_default && what == "RESTRICT")) out += std::string(" ON ") + on + " " + what;
  return out;
}

const SchemaSyncWriter& sync_writer(const SchemaSide& side) {
  const EngineEntry& engine = engine_entry(engine_id(side.engine));
  if (!engine.schema_sync) throw Unsupported("Schema synchronisation does not serve " + engine.label);
  return engine.schema_sync();
}

// ---- What most engines write alike ----

void SchemaSyncWriter::set_collation(ColumnDef& d, const std::string& charset, const std::string& collation) const {
  // Character sets and collations are names of the engine's own: checked before they go into SQL.
  if (word(charset)) d.charset = charset;
  if (word(collation)) d.collation = collation;
}

std::string SchemaSyncWriter::references(const SchemaSide& target, const ForeignKeyDef& key) const {
  return references_clause(dialect_for(target.engine), qualified(target, key.ref_table), key, false);
}

std::string SchemaSyncWriter::add_column(const SchemaSide& target, const std::string& table, const ColumnDef& c) const {
  return "ALTER TABLE " + qualified(target, table) + " ADD COLUMN " + column_definition(c, target) + ";";
}

std::string SchemaSyncWriter::drop_column(const SchemaSide& target, const std::string& table,
                                          const std::string& name) const {
  return "ALTER TABLE " + qualified(target, table) + " DROP COLUMN " + dialect_for(target.engine).quote_name(name) +
         ";";
}

std::string SchemaSyncWriter::add_foreign_key(const SchemaSide& target, const std::string& table,
                                              const ForeignKeyDef& key) const {
  return "ALTER TABLE " + qualified(target, table) + " ADD CONSTRAINT " +
         dialect_for(target.engine).quote_name(key.name) + " " + references(target, key) + ";";
}

std::string SchemaSyncWriter::rebuild(const std::string&, const TableState&, const TableState&) const {
  throw Unsupported("This engine changes its tables in place");
}

}  // namespace zorva::compare
