// The table designer's CREATE and ALTER TABLE on MariaDB/MySQL: indexes inside the table's
// definition, storage options after it, and columns moved with FIRST / AFTER.
#include "db/mysql/mysql_session.h"
#include "ddl/ddl_parts.h"

#include <algorithm>

namespace zorva::ddl {
namespace {

const SqlDialect& dialect() { return mysql_dialect(); }

std::string text(const std::string& value) { return dialect().text_literal(value); }

// The options after the definition: storage engine, character set, collation, auto-increment start, comment.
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
  if (!comment.empty()) out += " COMMENT=" + text(comment);
  return out;
}

class MysqlBody : public BodyWriter {
 public:
  const SqlDialect& dialect() const override { return mysql_dialect(); }
  std::string column(const Column& c, const Column* original, bool in_pk, bool) const override {
    std::string out = dialect().quote_name(c.name) + " " + type_text(c, original);
    out += c.nullable && !in_pk ? " NULL" : " NOT NULL";
    if (!c.default_value.empty() && !c.auto_increment) out += " DEFAULT " + default_text(c.default_value, dialect());
    if (c.auto_increment) out += " AUTO_INCREMENT";
    if (!c.comment.empty()) out += " COMMENT " + text(c.comment);
    return out;
  }
  // The index clause inside CREATE/ALTER TABLE (without ADD).
  std::string index_clause(const Index& i) const override {
    std::string out;
    if (i.type == "FULLTEXT")
      out = "FULLTEXT KEY ";
    else if (i.type == "SPATIAL")
      out = "SPATIAL KEY ";
    else if (i.unique)
      out = "UNIQUE KEY ";
    else
      out = "KEY ";
    out += dialect().quote_name(i.name) + " (" + dialect().name_list(i.columns) + ")";
    if (!i.method.empty() && i.type != "FULLTEXT" && i.type != "SPATIAL") out += " USING " + i.method;
    if (!i.comment.empty()) out += " COMMENT " + text(i.comment);
    return out;
  }
};

const MysqlBody kBody;

// The column clauses in the updated order, walked over a model of the column order, so that a column
// only gets a position when it is not already where it should be.
void column_clauses(const Plan& plan, const std::vector<Column>& original, const std::vector<Column>& updated,
                    std::vector<std::string>& clauses) {
  std::vector<std::string> order;  // ids
  for (const auto& c : original)
    if (std::find(plan.dropped.begin(), plan.dropped.end(), &c) == plan.dropped.end()) order.push_back(c.id);
  std::map<std::string, const Column*> original_of;
  for (const auto& [o, u] : plan.matched) original_of[u->id] = o;
  for (size_t k = 0; k < updated.size(); ++k) {
    const Column& c = updated[k];
    const bool in_pk = std::find(plan.new_pk.begin(), plan.new_pk.end(), c.name) != plan.new_pk.end();
    const std::string position = k == 0 ? " FIRST" : " AFTER " + dialect().quote_name(updated[k - 1].name);
    auto o = original_of.find(c.id);
    if (o == original_of.end()) {
      clauses.push_back("ADD COLUMN " + kBody.column(c, nullptr, in_pk, false) + position);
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
      clauses.push_back("CHANGE COLUMN " + dialect().quote_name(o->second->name) + " " +
                        kBody.column(c, o->second, in_pk, false) + (moved ? position : ""));
    }
  }
}

class MysqlDdl : public TableDdlWriter {
 public:
  std::string create(const Json& request, const std::vector<Column>& columns,
                     const std::vector<Index>& indexes) const override {
    std::vector<const Index*> separate;  // none: every index is a clause of the definition
    const std::string body = create_body(columns, indexes, kBody, {}, separate);
    return "CREATE TABLE " + dialect().qualified(text_of(request, "database"), text_of(request, "tableName")) + " (\n" +
           body + ")" + table_options(request) + ";";
  }

  std::string alter(const Json& request, const std::vector<Column>& original, const std::vector<Column>& updated,
                    const std::vector<Index>& original_indexes,
                    const std::vector<Index>& updated_indexes) const override {
    const Plan plan = make_plan(original, updated, original_indexes, updated_indexes);
    std::vector<std::string> clauses;
    for (const auto* i : plan.dropped_indexes) clauses.push_back("DROP INDEX " + dialect().quote_name(i->name));
    if (plan.pk_changed && !plan.old_pk.empty()) clauses.push_back("DROP PRIMARY KEY");
    for (const auto* c : plan.dropped) clauses.push_back("DROP COLUMN " + dialect().quote_name(c->name));
    column_clauses(plan, original, updated, clauses);
    if (plan.pk_changed && !plan.new_pk.empty())
      clauses.push_back("ADD PRIMARY KEY (" + dialect().name_list(plan.new_pk) + ")");
    for (const auto* i : plan.added_indexes) {
      check_index_columns(*i, updated);
      clauses.push_back("ADD " + kBody.index_clause(*i));
    }
    if (clauses.empty()) return kNoChanges;
    std::string out =
        "ALTER TABLE " + dialect().qualified(text_of(request, "database"), text_of(request, "tableName")) + "\n";
    for (size_t k = 0; k < clauses.size(); ++k) out += "  " + clauses[k] + (k + 1 < clauses.size() ? ",\n" : ";");
    return out;
  }
};

}  // namespace

const TableDdlWriter& mysql_table_ddl() {
  static const MysqlDdl writer;
  return writer;
}

}  // namespace zorva::ddl
