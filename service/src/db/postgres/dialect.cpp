// PostgreSQL: standard SQL; foreign keys are checked with each statement and have no session switch.
#include "db/dialect.h"

namespace zorva {
namespace {

class PostgresDialect : public SqlDialect {
 public:
  sql::Dialect lexical() const override { return sql::Dialect::PostgreSQL; }
  std::string foreign_key_checks(bool) const override { return ""; }
};

}  // namespace

const SqlDialect& postgres_dialect() {
  static const PostgresDialect dialect;
  return dialect;
}

}  // namespace zorva
