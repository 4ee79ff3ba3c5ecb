// The table designer's CREATE and ALTER TABLE on SQLite: indexes are statements of their own, an
// auto-increment key is the rowid key inline, and what ALTER TABLE cannot do in place is a rebuild.
#include "ddl/ddl_parts.h"

#include <algorithm>

namespace zorva::ddl {
namespace {

const SqlDialect& dialect() { return sqlite_dialect(); }

// Every name lives in the opened file's schema.
const char* const kSchema = "main";

std::string sqlite_type(const Column& c, const Column* original) {
  const std::string t = type_text(c, original);
  if (c.data_type == "enum" || c.data_type == "set" || t.rfind("enum(", 0) == 0 || t.rfind("set(", 0) == 0)
    return "text";
  return t;
}

class SqliteBody : public BodyWriter {
 public:
  const SqlDialect& dialect() const override { return sqlite_dialect(); }
  std::string column(const Column& c, const Column* original, bool in_pk, bool inline_key) const override {
    std::string out = dialect().quote_name(c.name) + " ";
    if (inline_key) return out + "INTEGER PRIMARY KEY AUTOINCREMENT";
    out += sqlite_type(c, original);
    out += c.nullable && !in_pk ? " NULL" : " NOT NULL";
    if (!c.default_value.empty()) out += " DEFAULT " + default_text(c.default_value, dialect(), true);
    return out;
  }
  // SQLite makes an auto-increment column the rowid key inline.
  std::string inline_key_column(const std::vector<Column>& columns, const std::vector<std::string>& pk) const override {
    if (pk.size() != 1) return "";
    for (const auto& c : columns)
      if (c.name == pk.front() && c.auto_increment) return c.name;
    return "";
  }
  std::string index_clause(const Index&) const override { return ""; }
};

const SqliteBody kBody;

std::string create_index(const std::string& table, const Index& i) {
  return std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " + dialect().quote_name(kSchema) + "." +
         dialect().quote_name(i.name) + " ON " + dialect().quote_name(table) + " (" + dialect().name_list(i.columns) +
         ");";
}

// Whether the change needs the table built again: a new key, columns in another order or with another
// definition, added columns that ADD COLUMN cannot take, a dropped column in an index or the key.
bool needs_rebuild(const Plan& plan, const std::vector<Column>& original, const std::vector<Column>& updated,
                   const std::vector<Index>& original_indexes) {
  if (plan.pk_changed) return true;
  // Matched columns must keep their relative order and definition (a rename alone is in place).
  std::vector<std::string> original_order, updated_order;
  for (const auto& [o, u] : plan.matched) updated_order.push_back(o->id);
  for (const auto& c : original)
    if (std::find(plan.dropped.begin(), plan.dropped.end(), &c) == plan.dropped.end()) original_order.push_back(c.id);
  if (original_order != updated_order) return true;
  for (const auto& [o, u] : plan.matched) {
    Column renamed = *o;
    renamed.name = u->name;
    if (!same_definition(renamed, *u)) return true;
  }
  // Added columns go in place only at the end, and only with what ADD COLUMN accepts.
  for (size_t k = 0; k < plan.added.size(); ++k) {
    const Column* c = plan.added[k];
    if (c != &updated[updated.size() - plan.added.size() + k]) return true;
    const std::string d = upper(trim(c->default_value));
    if (c->primary || c->auto_increment || (!c->nullable && c->default_value.empty()) || d.rfind("CURRENT_", 0) == 0 ||
        d == "NOW()")
      return true;
  }
  // A column in an index or the key cannot be dropped in place.
  for (const auto* c : plan.dropped) {
    if (c->primary) return true;
    for (const auto& i : original_indexes)
      if (std::find(i.columns.begin(), i.columns.end(), c->name) != i.columns.end()) return true;
  }
  return false;
}

// What ALTER TABLE does in place: index drops, column drops, renames, columns added at the end, new indexes.
std::string alter_in_place(const Plan& plan, const std::string& table, const std::vector<Column>& updated) {
  const std::string target = dialect().qualified(kSchema, table);
  std::vector<std::string> statements;
  for (const auto* i : plan.dropped_indexes)
    statements.push_back("DROP INDEX " + dialect().quote_name(kSchema) + "." + dialect().quote_name(i->name) + ";");
  for (const auto* c : plan.dropped)
    statements.push_back("ALTER TABLE " + target + " DROP COLUMN " + dialect().quote_name(c->name) + ";");
  for (const auto& [o, u] : plan.matched)
    if (o->name != u->name)
      statements.push_back("ALTER TABLE " + target + " RENAME COLUMN " + dialect().quote_name(o->name) + " TO " +
                           dialect().quote_name(u->name) + ";");
  for (const auto* c : plan.added)
    statements.push_back("ALTER TABLE " + target + " ADD COLUMN " + kBody.column(*c, nullptr, false, false) + ";");
  for (const auto* i : plan.added_indexes) {
    check_index_columns(*i, updated);
    statements.push_back(create_index(table, *i));
  }
  if (statements.empty()) return kNoChanges;
  return one_transaction(statements);
}

// The indexes as a rebuild writes them again. An index the designer left as it was loaded (the primary
// key, or one that keeps its original columns) still names the columns as they were; the renames of
// this change are carried into it.
std::vector<Index> with_renames(const Plan& plan, const std::vector<Index>& original_indexes,
                                const std::vector<Index>& updated_indexes) {
  std::map<std::string, std::string> renamed;
  for (const auto& [o, u] : plan.matched)
    if (o->name != u->name) renamed[o->name] = u->name;
  std::vector<Index> out = updated_indexes;
  if (renamed.empty()) return out;
  for (auto& index : out) {
    const Index* loaded = nullptr;
    for (const auto& o : original_indexes)
      if (index.is_primary() ? o.is_primary() : !index.original_name.empty() && o.name == index.original_name)
        loaded = &o;
    if (!loaded || loaded->columns != index.columns) continue;
    for (auto& column : index.columns)
      if (const auto to = renamed.find(column); to != renamed.end()) column = to->second;
  }
  return out;
}

// The rebuild: new table, copy, drop, rename, indexes, in one transaction with foreign keys off.
std::string rebuild(const Plan& plan, const std::string& table, const std::vector<Column>& updated,
                    const std::vector<Index>& updated_indexes) {
  const std::string target = dialect().qualified(kSchema, table);
  std::map<std::string, const Column*> originals;
  for (const auto& [o, u] : plan.matched) originals[u->id] = o;
  std::vector<const Index*> indexes;
  const std::string temp = dialect().qualified(kSchema, "_zorva_new_" + table);
  std::string out = "PRAGMA foreign_keys = OFF;\nBEGIN;\n";
  out += "CREATE TABLE " + temp + " (\n" + create_body(updated, updated_indexes, kBody, originals, indexes) + ");\n";
  std::vector<std::string> to, from;
  for (const auto& [o, u] : plan.matched) {
    to.push_back(u->name);
    from.push_back(o->name);
  }
  if (!to.empty())
    out += "INSERT INTO " + temp + " (" + dialect().name_list(to) + ") SELECT " + dialect().name_list(from) + " FROM " +
           target + ";\n";
  out += "DROP TABLE " + target + ";\n";
  out += "ALTER TABLE " + temp + " RENAME TO " + dialect().quote_name(table) + ";\n";
  for (const auto* i : indexes) out += create_index(table, *i) + "\n";
  return out + "COMMIT;\nPRAGMA foreign_keys = ON;";
}

class SqliteDdl : public TableDdlWriter {
 public:
  std::string create(const Json& request, const std::vector<Column>& columns,
                     const std::vector<Index>& indexes) const override {
    const std::string table = text_of(request, "tableName");
    std::vector<const Index*> separate;
    std::string out = "CREATE TABLE " + dialect().qualified(kSchema, table) + " (\n" +
                      create_body(columns, indexes, kBody, {}, separate) + ");";
    for (const auto* i : separate) out += "\n" + create_index(table, *i);
    return out;
  }

  // SQLite alters in place only renames, drops of plain columns and adds at the end; anything else
  // is a rebuild.
  std::string alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                    const std::vector<Index>& original_indexes,
                    const std::vector<Index>& updated_indexes) const override {
    const Plan plan = make_plan(original, updated, original_indexes, updated_indexes);
    const std::string table = text_of(request, "tableName");
    if (needs_rebuild(plan, original, updated, original_indexes))
      return rebuild(plan, table, updated, with_renames(plan, original_indexes, updated_indexes));
    return alter_in_place(plan, table, updated);
  }
};

}  // namespace

const TableDdlWriter& sqlite_table_ddl() {
  static const SqliteDdl writer;
  return writer;
}

}  // namespace zorva::ddl
