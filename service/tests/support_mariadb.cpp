// The MariaDB server the test script started: where it is, its connection profile, and SQL run through the
// mariadb command-line client.
#include "support.h"

#include <cstdlib>

namespace zorva::test {

MariaDb test_mariadb() {
  MariaDb db;
  const std::string port = test_env("ZORVA_TEST_MYSQL_PORT");
  if (port.empty()) return db;
  db.port = std::atoi(port.c_str());
  db.host = test_env("ZORVA_TEST_MYSQL_HOST", "127.0.0.1");
  db.user = test_env("ZORVA_TEST_MYSQL_USER", "root");
  db.password = test_env("ZORVA_TEST_MYSQL_PASSWORD");
  return db;
}

Json MariaDb::profile(const std::string& database) const {
  Json p = {{"id", "conn_mariadb_test"},
            {"name", "Test MariaDB"},
            {"type", "mysql"},
            {"host", host},
            {"port", port},
            {"user", user},
            {"password", password}};
  if (!database.empty()) p["database"] = database;
  return p;
}

Rows MariaDb::client(const std::string& sql, const std::string& database) const {
  const std::string port_text = std::to_string(port);
  std::vector<std::string> args = {"mariadb",
                                   "--batch",
                                   "--skip-column-names",
                                   "--default-character-set=utf8mb4",
                                   "-h",
                                   host,
                                   "-P",
                                   port_text,
                                   "-u",
                                   user,
                                   "-e",
                                   sql};
  if (!database.empty()) args.push_back(database);
  return split_rows(run_client(args, "MYSQL_PWD", password), '\n', '\t');
}

}  // namespace zorva::test
