// PostgreSQL: standard SQL; foreign keys are checked with each statement and have no session switch;
// binary columns are bytea; a failed statement ends the whole transaction.
// A front-end database is a schema of the connected PostgreSQL database, so the MySQL database
// statements (with a character set, or the workspace's own) become schema statements; PostgreSQL's own
// DATABASE, SET, SHOW, TRUNCATE and SCHEMA statements, X'…' and b'…' bit strings and CREATE OR REPLACE
// VIEW run as they are.
#include "db/dialect.h"
#include "db/mysql_form.h"

namespace zorva {
namespace {

using sql::QualifiedName;
using Plan = MysqlFormPlan;

class PostgresDialect : public MysqlFormDialect {
 public:
  sql::Dialect lexical() const override { return sql::Dialect::PostgreSQL; }
  std::string foreign_key_checks(bool) const override { return ""; }
  std::string type_name(TypeFamily family) const override {
    return family == TypeFamily::Blob ? "bytea" : SqlDialect::type_name(family);
  }
  bool error_aborts_transaction() const override { return true; }
  // Functions are replayed before the tables and types their bodies name.
  std::vector<std::string> script_preamble() const override {
    return {"SET client_encoding = 'UTF8'", "SET standard_conforming_strings = on",
            "SET check_function_bodies = false"};
  }
  std::vector<std::string> begin_snapshot() const override {
    return {"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"};
  }

  std::string_view label() const override { return "PostgreSQL"; }
  const NativeForms& native() const override {
    static const NativeForms forms{.quoted_bit_strings = true,
                                   .schemas = true,
                                   .databases = true,
                                   .truncate = true,
                                   .create_like_in_parens = true,
                                   .set_statement = true,
                                   .show_statement = true,
                                   .start_transaction = true,
                                   .create_or_replace_view = true,
                                   .drop_several_tables = true};
    return forms;
  }
  std::string binary_literal(const std::string& hex_digits) const override {
    std::string digits = hex_digits;
    for (auto& ch : digits) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return "'\\x" + digits + "'::bytea";
  }
  Plan database_statement(std::string_view verb, const QualifiedName* name, bool if_exists) const override {
    if (verb == "ALTER")
      return Plan::error(
          "ALTER DATABASE … CHARACTER SET / COLLATE is not supported on PostgreSQL: the character set and collation "
          "belong to the whole PostgreSQL database, not to a schema");
    if (verb == "CREATE") {
      if (!name) return Plan::error("CREATE DATABASE expects a name");
      // CHARACTER SET and COLLATE belong to the whole PostgreSQL database; a schema has neither.
      return Plan::native(
          {std::string("CREATE SCHEMA ") + (if_exists ? "IF NOT EXISTS " : "") + quote_name(name->name)});
    }
    if (!name) return Plan::error("DROP DATABASE expects one name");
    return Plan::native(
        {std::string("DROP SCHEMA ") + (if_exists ? "IF EXISTS " : "") + quote_name(name->name) + " CASCADE"});
  }
  Plan use(const QualifiedName* name) const override {
    if (!name || !name->schema.empty()) return Plan::error("USE expects one schema name");
    Plan plan = Plan::of(Plan::Kind::Use);
    plan.target = *name;
    return plan;
  }
  std::optional<Plan> truncate(const std::vector<QualifiedName>* names) const override {
    if (!names) return std::nullopt;  // PostgreSQL's own TRUNCATE options
    std::string text = "TRUNCATE TABLE ";
    for (size_t i = 0; i < names->size(); ++i)
      text += (i ? ", " : "") + qualified((*names)[i].schema, (*names)[i].name);
    return Plan::native({text + " RESTART IDENTITY"});
  }
  // A move to another schema is SET SCHEMA, then a rename when the name changes too.
  std::string rename_pair(const QualifiedName& from, const QualifiedName& to,
                          std::vector<std::string>& statements) const override {
    QualifiedName current = from;
    if (!to.schema.empty() && to.schema != from.schema) {
      statements.push_back("ALTER TABLE " + qualified(from.schema, from.name) + " SET SCHEMA " + quote_name(to.schema));
      current.schema = to.schema;
    }
    if (to.name != from.name) statements.push_back(rename_table(qualified(current.schema, current.name), to.name));
    return "";
  }
  Plan processlist() const override { return Plan::of(Plan::Kind::ShowProcesslist); }
};

}  // namespace

const MysqlFormDialect& postgres_dialect() {
  static const PostgresDialect dialect;
  return dialect;
}

}  // namespace zorva
