// MariaDB/MySQL: `…` names, SET FOREIGN_KEY_CHECKS, RENAME TABLE, LIMIT offset, count; backslash
// escapes in text.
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
  std::string text_literal(std::string_view text) const override { return sql::text_literal(text, true); }
};

}  // namespace

const SqlDialect& mysql_dialect() {
  static const MysqlDialect dialect;
  return dialect;
}

}  // namespace zorva
