// EXPLAIN on PostgreSQL: the server's JSON plan, read by pg_plan.cpp into MySQL's EXPLAIN JSON shape.
#include "db/postgres/pg_session.h"

#include "db/postgres/pg_plan.h"

#include "db/dialect.h"

namespace zorva::postgres {

Json PgSession::explain(const std::string&, const std::string& statement) {
  Result r = run_simple("EXPLAIN (FORMAT JSON) " + explained_statement(statement, postgres_dialect()));
  if (r.rows() == 0) throw QueryFailed("The server returned no plan");
  return mysql_plan_from_postgres(r.text(0, 0));
}

}  // namespace zorva::postgres
