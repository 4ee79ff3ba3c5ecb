// Schema sync statements for a SQLite target: a table is changed by building it again (new table,
// copy, drop, rename, indexes, triggers), its integer key is the rowid key, its UNIQUE constraints are
// indexes no statement can name, and it keeps no column comments.
#include "compare/diff_parts.h"
#include "db/engine.h"

#include <algorithm>

namespace zorva::compare {
namespace {

std::string sql_name(std::string_view name) { return sqlite_dialect().quote_name(name); }

const char* const kSchema = "main";

bool rowid_key(const ColumnDef& c, const std::vector<std::string>& pk) {
  return c.primary && pk.size() == 1 && upper(text::trim(c.type)) == "INTEGER";
}

std::string column(const ColumnDef& c, const std::vector<std::string>& pk) {
  std::string out = sql_name(c.name) + " ";
  // The rowid key: the only form SQLite fills itself; a NOT NULL declared on it is kept.
  if (rowid_key(c, pk))
    return out + text::trim(c.type) + (c.declared_not_null ? " NOT NULL" : "") + " PRIMARY KEY" +
           (c.auto_increment ? " AUTOINCREMENT" : "");
  out += c.type + (c.not_null ? " NOT NULL" : " NULL");
  if (!c.default_sql.empty()) out += " DEFAULT " + c.default_sql;
  if (!c.collation.empty()) out += " COLLATE " + (word(c.collation) ? c.collation : sql_name(c.collation));
  return out;
}

class SqliteSync : public SchemaSyncWriter {
 public:
  bool rebuilds_tables() const override { return true; }
  bool internal_index(const std::string& name) const override { return name.rfind("sqlite_autoindex_", 0) == 0; }
  bool keeps_comments() const override { return false; }

  // A rebuild drops the table's triggers: their texts are kept to make them again.
  Json triggers(SqlSession& session) const override {
    Json out = Json::object();
    for (const auto& row : session
                               .execute("SELECT tbl_name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS "
                                        "NOT NULL ORDER BY name")
                               .rows)
      if (row.is_object() && row["tbl_name"].is_string() && row["sql"].is_string())
        out[row["tbl_name"].get<std::string>()].push_back(row["sql"]);
    return out;
  }

  void adapt_key(ColumnDef& d, bool same) const override {
    // SQLite calls every INTEGER key auto-incrementing; between two SQLite files the declared type says it.
    if (same) {
      d.auto_increment = false;
      return;
    }
    // Across engines an auto-incrementing integer key becomes the rowid key.
    if (d.primary && d.auto_increment && family(parts_of(d.type)) == "int") d.type = "INTEGER";
  }

  std::string column_definition(const ColumnDef& c, const SchemaSide&) const override { return column(c, {}); }

  // The referenced table is named alone: it is always in the same database.
  std::string references(const SchemaSide&, const ForeignKeyDef& key) const override {
    return references_clause(sqlite_dialect(), sql_name(key.ref_table), key, false);
  }

  std::string create_table(const SchemaSide&, const std::string& table, const std::vector<ColumnDef>& columns,
                           const std::vector<IndexDef>& indexes,
                           const std::vector<ForeignKeyDef>& keys) const override {
    std::string out = create(table, TableState{columns, indexes, keys, {}});
    for (const auto& i : indexes)
      if (!internal_index(i.name)) out += "\n" + create_index(table, i);
    return out;
  }

  std::string modify_column(const SchemaSide&, const std::string&, const ColumnDef&, const ColumnDef&) const override {
    throw Unsupported("SQLite changes a column by building its table again");
  }

  std::string add_index(const SchemaSide&, const std::string& table, const IndexDef& i) const override {
    return create_index(table, i);
  }

  std::string drop_index(const SchemaSide&, const std::string&, const IndexDef& i) const override {
    return "DROP INDEX " + sql_name(kSchema) + "." + sql_name(i.name) + ";";
  }

  std::string drop_foreign_key(const SchemaSide&, const std::string&, const ForeignKeyDef&) const override {
    throw Unsupported("SQLite drops a foreign key by building its table again");
  }

  std::string rebuild(const std::string& table, const TableState& was, const TableState& becomes) const override {
    const std::string target = sql_name(kSchema) + "." + sql_name(table);
    const std::string temp_name = "_zorva_new_" + table;
    const std::string temp = sql_name(kSchema) + "." + sql_name(temp_name);
    // Foreign keys stay off through the rebuild (the synchronisation turns them on again at its end).
    std::string out = "PRAGMA foreign_keys = OFF;\nBEGIN;\n" + create(temp_name, becomes) + "\n";
    std::vector<std::string> kept;
    for (const auto& c : becomes.columns)
      if (std::any_of(was.columns.begin(), was.columns.end(), [&](const ColumnDef& w) { return w.name == c.name; }))
        kept.push_back(c.name);
    if (!kept.empty())
      out += "INSERT INTO " + temp + " (" + sqlite_dialect().name_list(kept) + ") SELECT " +
             sqlite_dialect().name_list(kept) + " FROM " + target + ";\n";
    out += "DROP TABLE " + target + ";\n";
    out += "ALTER TABLE " + temp + " RENAME TO " + sql_name(table) + ";\n";
    for (const auto& i : becomes.indexes)
      if (!internal_index(i.name)) out += create_index(table, i) + "\n";
    // Dropping the old table dropped its triggers.
    for (const auto& t : becomes.triggers) out += t + ";\n";
    return out + "COMMIT;";
  }

 private:
  std::string create(const std::string& name, const TableState& t) const {
    const auto pk = primary_key(t.columns);
    std::vector<std::string> lines;
    bool inline_pk = false;
    for (const auto& c : t.columns) {
      lines.push_back(column(c, pk));
      inline_pk = inline_pk || rowid_key(c, pk);
    }
    if (!pk.empty() && !inline_pk) lines.push_back("PRIMARY KEY (" + sqlite_dialect().name_list(pk) + ")");
    for (const auto& i : t.indexes)
      if (internal_index(i.name)) lines.push_back("UNIQUE (" + sqlite_dialect().name_list(i.columns) + ")");
    for (const auto& k : t.keys)
      lines.push_back((k.name.empty() ? "" : "CONSTRAINT " + sql_name(k.name) + " ") + references({}, k));
    return create_statement(sql_name(kSchema) + "." + sql_name(name), lines);
  }

  static std::string create_index(const std::string& table, const IndexDef& i) {
    return std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + sql_name(kSchema) + "." +
           sql_name(i.name) + " ON " + sql_name(table) + " (" + sqlite_dialect().name_list(i.columns) + ");";
  }
};

}  // namespace

const SchemaSyncWriter& sqlite_schema_sync() {
  static const SqliteSync writer;
  return writer;
}

}  // namespace zorva::compare
