// The PostgreSQL server the test script started: where it is, its connection profile, SQL run through
// psql, and a scratch schema on it.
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

namespace {

// Runs SQL with psql, the scratch schema first on the search path.
Rows in_schema(const ScratchPlace& place, const std::string& sql) {
  return test_postgres().psql("SET search_path TO " + place.database + ";\n" + sql);
}

}  // namespace

// A scratch database is a schema of the server's test database.
const EngineClient& postgres_client() {
  static const EngineClient client = {
      .available = [] { return test_postgres().available(); },
      .make =
          [](const std::filesystem::path&, const std::string& name) {
            test_postgres().psql("CREATE SCHEMA " + name);
            return ScratchPlace{name, {}};
          },
      .drop =
          [](const ScratchPlace& place) {
            test_postgres().psql("DROP SCHEMA IF EXISTS " + place.database + " CASCADE");
          },
      .profile = [](const ScratchPlace&) { return test_postgres().profile(); },
      .load = [](const ScratchPlace& place, const std::string& sql) { in_schema(place, sql); },
      .native = [](const ScratchPlace& place, const std::string& sql) { return in_schema(place, sql); },
  };
  return client;
}

}  // namespace zorva::test
