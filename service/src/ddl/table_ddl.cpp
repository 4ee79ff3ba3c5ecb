// The two calls of the table designer (create and alter preview) and CREATE TABLE of the MySQL and
// SQLite families; each call reads the designer's lists and hands them to the engine family's writer.
#include "ddl/table_ddl.h"

#include "ddl/ddl_parts.h"
#include "sql/literals.h"

#include <algorithm>

namespace zorva::ddl {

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
