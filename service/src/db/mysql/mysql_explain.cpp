// EXPLAIN on MariaDB/MySQL: the server's JSON plan brought to MySQL's EXPLAIN JSON shape (mysql_plan.cpp).
#include "db/mysql/mysql_plan.h"
#include "db/mysql/mysql_session.h"

namespace zorva::mysql {

Json MysqlSession::explain(const std::string&, const std::string& statement) {
  auto rows = execute("EXPLAIN FORMAT=JSON " + statement).rows;
  if (rows.empty()) throw QueryFailed("The server returned no plan");
  return plan_from_server(rows.front().begin().value().get<std::string>());
}

}  // namespace zorva::mysql
