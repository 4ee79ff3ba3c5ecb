// SQLite: standard SQL, with PRAGMA foreign_keys as the switch of foreign-key checks. It reads backtick
// names, LIMIT a, b, UPDATE/DELETE … LIMIT n (Debian's build) and 0x… numbers itself; it keeps one
// database per file, so the MySQL database statements are refused, and information_schema is answered
// from sqlite_master. The schema of every name is "main", the opened file; columns take any value, so
// imported ones are mostly TEXT.
#include "db/dialect.h"
#include "db/mysql_form.h"
#include "sql/literals.h"

namespace zorva {
namespace {

using sql::QualifiedName;
using Plan = MysqlFormPlan;

const char* kColumnsView =
    "(SELECT 'def' AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, m.name AS TABLE_NAME, p.name AS COLUMN_NAME, "
    "p.cid + 1 AS ORDINAL_POSITION, p.dflt_value AS COLUMN_DEFAULT, "
    "CASE WHEN p.\"notnull\" = 1 OR p.pk > 0 THEN 'NO' ELSE 'YES' END AS IS_NULLABLE, "
    "lower(CASE WHEN instr(p.type, '(') > 0 THEN trim(substr(p.type, 1, instr(p.type, '(') - 1)) ELSE p.type END) AS "
    "DATA_TYPE, "
    "lower(p.type) AS COLUMN_TYPE, CASE WHEN p.pk > 0 THEN 'PRI' ELSE '' END AS COLUMN_KEY, '' AS EXTRA, "
    "'' AS COLUMN_COMMENT FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
    "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\')";

const char* kTablesView =
    "(SELECT 'def' AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, name AS TABLE_NAME, "
    "CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE, "
    "CASE type WHEN 'view' THEN NULL ELSE 'SQLite' END AS ENGINE, NULL AS TABLE_ROWS, NULL AS DATA_LENGTH, "
    "NULL AS TABLE_COLLATION, '' AS TABLE_COMMENT FROM sqlite_master "
    "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\')";

const std::string kOneDatabase = "SQLite keeps one database per file: ";

class SqliteDialect : public MysqlFormDialect {
 public:
  sql::Dialect lexical() const override { return sql::Dialect::SQLite; }
  std::string foreign_key_checks(bool on) const override {
    return on ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF";
  }

  std::string_view label() const override { return "SQLite"; }
  const NativeForms& native() const override {
    static const NativeForms forms{.backtick_names = true,
                                   .limit_pair = true,
                                   .hex_numbers = true,
                                   .hex_string_values = true,
                                   .like_on_any_type = true,
                                   .upper_case_catalogue_keys = true,
                                   .write_limits = true};
    return forms;
  }
  std::string information_schema_view(std::string_view table) const override {
    return table == "COLUMNS" ? kColumnsView : table == "TABLES" ? kTablesView : "";
  }
  Plan database_statement(std::string_view verb, const QualifiedName*, bool) const override {
    if (verb == "CREATE")
      return Plan::error(kOneDatabase +
                         "CREATE DATABASE is not supported (attach another file as a new connection instead)");
    return Plan::error(kOneDatabase + std::string(verb) + " DATABASE is not supported");
  }
  Plan use(const QualifiedName* name) const override {
    if (name && name->name == "main") return Plan::of(Plan::Kind::NoOp);
    return Plan::error(kOneDatabase + "USE can only name \"main\"");
  }
  std::optional<Plan> truncate(const std::vector<QualifiedName>* names) const override {
    if (!names || names->size() != 1) return Plan::error("TRUNCATE TABLE expects one table name");
    Plan plan = Plan::of(Plan::Kind::Truncate);  // DELETE FROM and the table's sqlite_sequence row reset
    plan.target = names->front();
    return plan;
  }
  std::string rename_pair(const QualifiedName& from, const QualifiedName& to,
                          std::vector<std::string>& statements) const override {
    if (!to.schema.empty() && to.schema != (from.schema.empty() ? "main" : from.schema))
      return kOneDatabase + "a table cannot move to another database";
    statements.push_back(rename_table(qualified(from.schema, from.name), to.name));
    return "";
  }
  Plan processlist() const override {
    return Plan::error("SHOW PROCESSLIST is not supported on SQLite: it has no server sessions");
  }

  void append_text_literal(std::string& out, std::string_view text) const override {
    if (text.find('\0') == std::string_view::npos) return SqlDialect::append_text_literal(out, text);
    out += "CAST(";
    sql::append_hex_literal(out, text);
    out += " AS TEXT)";
  }

  std::string type_name(TypeFamily family) const override {
    switch (family) {
      case TypeFamily::Double:
        return "real";
      case TypeFamily::Decimal:
        return "decimal";
      case TypeFamily::DateTime:
        return "datetime";
      default:
        return SqlDialect::type_name(family);
    }
  }
  // Columns take any value: only integers and short decimals get a numeric type (a longer decimal
  // would become a double and lose digits); everything else stays text.
  std::string inferred_type(const InferredColumn& column) const override {
    switch (column.kind) {
      case InferredKind::Integer:
        return "INTEGER";
      case InferredKind::Decimal:
        return column.precision <= 15 ? "REAL" : "TEXT";
      default:
        return "TEXT";
    }
  }
  std::string boolean_literal(bool value) const override { return value ? "1" : "0"; }
  std::string fixed_schema() const override { return "main"; }
  bool no_transaction_to_commit(std::string_view error) const override {
    return error.find("no transaction is active") != std::string_view::npos;
  }
};

}  // namespace

const MysqlFormDialect& sqlite_dialect() {
  static const SqliteDialect dialect;
  return dialect;
}

}  // namespace zorva
