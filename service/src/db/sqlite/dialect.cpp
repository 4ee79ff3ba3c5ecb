// SQLite: standard SQL, with PRAGMA foreign_keys as the switch of foreign-key checks.
#include "db/dialect.h"

namespace zorva {
namespace {

class SqliteDialect : public SqlDialect {
 public:
  sql::Dialect lexical() const override { return sql::Dialect::SQLite; }
  std::string foreign_key_checks(bool on) const override {
    return on ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF";
  }
};

}  // namespace

const SqlDialect& sqlite_dialect() {
  static const SqliteDialect dialect;
  return dialect;
}

}  // namespace zorva
