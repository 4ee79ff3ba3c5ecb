// The MariaDB server the test script started: where it is, its connection profile, SQL run through the
// mariadb command-line client, and a scratch database on it.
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

namespace {

// A MariaDB value as the mariadb client prints it in batch mode, with its escapes undone; "NULL" is null.
std::string mariadb_value(const std::string& printed) {
  if (printed == "NULL") return "<NULL>";
  std::string plain;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] != '\\' || i + 1 == printed.size()) {
      plain += printed[i];
      continue;
    }
    const char next = printed[++i];
    plain += next == 't' ? '\t' : next == 'n' ? '\n' : next == '0' ? '\0' : next;
  }
  return plain;
}

}  // namespace

// A scratch database is a database of its own on the server.
const EngineClient& mariadb_client() {
  static const EngineClient client = {
      .available = [] { return test_mariadb().available(); },
      .make =
          [](const std::filesystem::path&, const std::string& name) {
            test_mariadb().client("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
            return ScratchPlace{name, {}};
          },
      .drop =
          [](const ScratchPlace& place) { test_mariadb().client("DROP DATABASE IF EXISTS `" + place.database + "`"); },
      .profile = [](const ScratchPlace&) { return test_mariadb().profile(); },
      .load = [](const ScratchPlace& place, const std::string& sql) { test_mariadb().client(sql, place.database); },
      .native =
          [](const ScratchPlace& place, const std::string& sql) {
            Rows rows = test_mariadb().client(sql, place.database);
            for (auto& row : rows)
              for (auto& value : row) value = mariadb_value(value);
            return rows;
          },
  };
  return client;
}

}  // namespace zorva::test
