// Schema sync statements for a MariaDB/MySQL target: columns with their character set, collation,
// AUTO_INCREMENT, ON UPDATE and comment; indexes and foreign keys inside CREATE TABLE or by ALTER TABLE.
#include "compare/diff_parts.h"

namespace zorva::compare {
namespace {

std::string sql_name(std::string_view name) { return mysql_dialect().quote_name(name); }

std::string index_clause(const IndexDef& i) {
  const std::string kind = i.unique ? "UNIQUE " : (i.kind == "FULLTEXT" || i.kind == "SPATIAL") ? i.kind + " " : "";
  return kind + "KEY " + sql_name(i.name) + " (" + mysql_dialect().name_list(i.columns) + ")";
}

class MysqlSync : public SchemaSyncWriter {
 public:
  // An unnamed KEY takes its column's name, so two tables often have an index `user_id`.
  bool index_names_per_table() const override { return true; }

  std::string column_definition(const ColumnDef& c, const SchemaSide&) const override {
    std::string out = sql_name(c.name) + " " + c.type;
    if (!c.charset.empty()) out += " CHARACTER SET " + c.charset;
    if (!c.collation.empty()) out += " COLLATE " + c.collation;
    out += c.not_null ? " NOT NULL" : " NULL";
    // New rows are numbered with the key's AUTO_INCREMENT.
    if (c.auto_increment && c.keyed)
      out += " AUTO_INCREMENT";
    else if (!c.default_sql.empty())
      out += " DEFAULT " + c.default_sql;
    if (!c.on_update.empty()) out += " ON UPDATE " + c.on_update;
    if (!c.comment.empty()) out += " COMMENT " + mysql_dialect().text_literal(c.comment);
    return out;
  }

  // RESTRICT is MariaDB's default, and the one way to get it: with foreign-key checks off (as during a
  // synchronisation) MariaDB stores a written RESTRICT as NO ACTION.
  std::string references(const SchemaSide& target, const ForeignKeyDef& key) const override {
    return references_clause(mysql_dialect(), qualified(target, key.ref_table), key, true);
  }

  std::string create_table(const SchemaSide& target, const std::string& table, const std::vector<ColumnDef>& columns,
                           const std::vector<IndexDef>& indexes,
                           const std::vector<ForeignKeyDef>& keys) const override {
    std::vector<std::string> lines;
    for (const auto& c : columns) lines.push_back(column_definition(c, target));
    const auto pk = primary_key(columns);
    if (!pk.empty()) lines.push_back("PRIMARY KEY (" + mysql_dialect().name_list(pk) + ")");
    for (const auto& i : indexes) lines.push_back(index_clause(i));
    for (const auto& k : keys) lines.push_back("CONSTRAINT " + sql_name(k.name) + " " + references(target, k));
    return create_statement(qualified(target, table), lines);
  }

  std::string modify_column(const SchemaSide& target, const std::string& table, const ColumnDef& c,
                            const ColumnDef&) const override {
    return "ALTER TABLE " + qualified(target, table) + " MODIFY COLUMN " + column_definition(c, target) + ";";
  }

  std::string add_index(const SchemaSide& target, const std::string& table, const IndexDef& i) const override {
    return "ALTER TABLE " + qualified(target, table) + " ADD " + index_clause(i) + ";";
  }

  std::string drop_index(const SchemaSide& target, const std::string& table, const IndexDef& i) const override {
    return "ALTER TABLE " + qualified(target, table) + " DROP INDEX " + sql_name(i.name) + ";";
  }

  std::string drop_foreign_key(const SchemaSide& target, const std::string& table,
                               const ForeignKeyDef& key) const override {
    return "ALTER TABLE " + qualified(target, table) + " DROP FOREIGN KEY " + sql_name(key.name) + ";";
  }
};

}  // namespace

const SchemaSyncWriter& mysql_schema_sync() {
  static const MysqlSync writer;
  return writer;
}

}  // namespace zorva::compare
