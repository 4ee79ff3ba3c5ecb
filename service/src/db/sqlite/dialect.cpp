// SQLite: standard SQL, with PRAGMA foreign_keys as the switch of foreign-key checks; the schema of
// every name is "main", the opened file; columns take any value, so imported ones are mostly TEXT.
#include "db/dialect.h"
#include "sql/literals.h"

namespace zorva {
namespace {

class SqliteDialect : public SqlDialect {
 public:
  sql::Dialect lexical() const override { return sql::Dialect::SQLite; }
  std::string foreign_key_checks(bool on) const override {
    return on ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF";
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

const SqlDialect& sqlite_dialect() {
  static const SqliteDialect dialect;
  return dialect;
}

}  // namespace zorva
