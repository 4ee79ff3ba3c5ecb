// The PostgreSQL server the test script started: where it is, its connection profile, and SQL run through
// psql.
#include "support.h"

#include <cstdlib>

namespace zorva::test {

Postgres test_postgres() {
  Postgres pg;
  const std::string port = test_env("ZORVA_TEST_PG_PORT");
  if (port.empty()) return pg;
  pg.port = std::atoi(port.c_str());
  pg.host = test_env("ZORVA_TEST_PG_HOST", "127.0.0.1");
  pg.user = test_env("ZORVA_TEST_PG_USER", "postgres");
  pg.password = test_env("ZORVA_TEST_PG_PASSWORD");
  pg.database = test_env("ZORVA_TEST_PG_DATABASE", "postgres");
  return pg;
}

Json Postgres::profile() const {
  return Json{{"id", "conn_postgres_test"},
              {"name", "Test PostgreSQL"},
              {"type", "postgres"},
              {"host", host},
              {"port", port},
              {"user", user},
              {"password", password},
              {"database", database}};
}

Rows Postgres::psql(const std::string& sql) const {
  const std::string port_text = std::to_string(port);
  std::vector<std::string> args = {
      "psql",   "-X", "-q",   "-A", "-t", "-v", "ON_ERROR_STOP=1", "-P", "null=<NULL>", "-F",
      "\x1f",   "-R", "\x1e", "-h", host, "-p", port_text,         "-U", user,          "-d",
      database, "-c", sql};
  std::string text = run_client(args, "PGPASSWORD", password);
  if (!text.empty() && text.back() == '\n') text.pop_back();  // psql ends its output with a newline
  return split_rows(text, '\x1e', '\x1f');
}

}  // namespace zorva::test
