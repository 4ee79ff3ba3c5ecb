// MariaDB/MySQL: `…` names, SET FOREIGN_KEY_CHECKS, RENAME TABLE, LIMIT offset, count; backslash
// escapes in text; autocommit switched off for a batch; statements such as CREATE commit by themselves.
#include "db/dialect.h"
#include "sql/literals.h"
#include "sql/statement_cursor.h"

namespace zorva {
namespace {

class MysqlDialect : public SqlDialect {
 public:
  sql::Dialect lexical() const override { return sql::Dialect::MySQL; }
  std::string quote_name(std::string_view name) const override { return sql::quote_with(name, '`'); }
  std::string foreign_key_checks(bool on) const override {
    return on ? "SET FOREIGN_KEY_CHECKS = 1" : "SET FOREIGN_KEY_CHECKS = 0";
  }
  std::string rename_table(const std::string& from, std::string_view to) const override {
    return "RENAME TABLE " + from + " TO " + quote_name(to);
  }
  std::string limit_offset(std::string_view limit, std::string_view offset) const override {
    return "LIMIT " + std::string(offset) + ", " + std::string(limit);
  }
  void append_text_literal(std::string& out, std::string_view text) const override {
    sql::append_text_literal(out, text, true);
  }
  std::vector<std::string> script_preamble() const override { return {"SET NAMES utf8mb4"}; }
  std::vector<std::string> begin_snapshot() const override {
    return {"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", "START TRANSACTION WITH CONSISTENT SNAPSHOT"};
  }

  std::string type_name(TypeFamily family) const override {
    switch (family) {
      case TypeFamily::Boolean:
        return "tinyint(1)";
      case TypeFamily::Integer:
        return "int";
      case TypeFamily::Double:
        return "double";
      case TypeFamily::Decimal:
        return "decimal";
      case TypeFamily::Text:
        return "longtext";
      case TypeFamily::Blob:
        return "longblob";
      case TypeFamily::DateTime:
        return "datetime";
      default:
        return SqlDialect::type_name(family);
    }
  }
  // Imported date-times keep their fractions of a second.
  std::string inferred_type(const InferredColumn& column) const override {
    return column.kind == InferredKind::DateTime ? "DATETIME(6)" : SqlDialect::inferred_type(column);
  }
  std::string boolean_literal(bool value) const override { return value ? "1" : "0"; }
  bool integer_display_widths() const override { return true; }

  // Autocommit off for the batch, on again afterwards.
  std::string begin_batch() const override { return "SET autocommit = 0"; }
  std::string end_batch() const override { return "SET autocommit = 1"; }
  bool ddl_commits() const override { return true; }
};

}  // namespace

const SqlDialect& mysql_dialect() {
  static const MysqlDialect dialect;
  return dialect;
}

}  // namespace zorva
