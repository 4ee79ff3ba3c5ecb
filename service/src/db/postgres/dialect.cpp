// PostgreSQL: standard SQL; foreign keys are checked with each statement and have no session switch;
// binary columns are bytea; a failed statement ends the whole transaction.
#include "db/dialect.h"

namespace zorva {
namespace {

class PostgresDialect : public SqlDialect {
 public:
  sql::Dialect lexical() const override { return sql::Dialect::PostgreSQL; }
  std::string foreign_key_checks(bool) const override { return ""; }
  std::string type_name(TypeFamily family) const override {
    return family == TypeFamily::Blob ? "bytea" : SqlDialect::type_name(family);
  }
  bool error_aborts_transaction() const override { return true; }
};

}  // namespace

const SqlDialect& postgres_dialect() {
  static const PostgresDialect dialect;
  return dialect;
}

}  // namespace zorva
