// The table of SQL engines the parametrised service tests run on, with each engine's quirks, and whether the
// engine's server is there to test against.
#include "support.h"

#include <stdexcept>

namespace zorva::test {

const std::vector<Engine>& engines() {
  static const std::vector<Engine> table = {
      {.id = EngineId::Sqlite,
       .name = "sqlite",
       .type = "sqlite",
       .quote = '`',
       .databases_are_schemas = false,
       .one_database_per_file = true,
       .backslash_escapes = false,
       .mysql_statements = true,
       .can_reorder_columns = true,
       .exact_row_counts = true,
       .table_comments = false,
       .alter_database = false,
       .routines = false,
       .processlist = false,
       .write_limits = true,
       .varchar_60 = "varchar(60)",
       .version_prefix = "3.",
       .missing_table_error = "no such table: nowhere",
       .wrong_password_error = "",
       .int_data_type = "integer",
       .checks_on_sql = "PRAGMA foreign_keys",
       .checks_on = "1",
       .to_hex = "nullif(lower(hex(?)), '')",
       .unavailable = ""},
      {.id = EngineId::MariaDb,
       .name = "mariadb",
       .type = "mysql",
       .quote = '`',
       .databases_are_schemas = false,
       .one_database_per_file = false,
       .backslash_escapes = true,
       .mysql_statements = true,
       .can_reorder_columns = true,
       .exact_row_counts = false,
       .table_comments = true,
       .alter_database = true,
       .routines = true,
       .processlist = true,
       .write_limits = true,
       .varchar_60 = "varchar(60)",
       .version_prefix = "",
       .missing_table_error = "nowhere' doesn't exist",
       .wrong_password_error = "Access denied",
       .int_data_type = "int",
       .checks_on_sql = "SELECT @@foreign_key_checks AS v",
       .checks_on = "1",
       .to_hex = "lower(hex(?))",
       .unavailable = "no MariaDB server (ZORVA_TEST_MYSQL_PORT unset)"},
      {.id = EngineId::Postgres,
       .name = "postgres",
       .type = "postgres",
       .quote = '"',
       .databases_are_schemas = true,
       .one_database_per_file = false,
       .backslash_escapes = false,
       .mysql_statements = false,
       .can_reorder_columns = false,
       .exact_row_counts = true,
       .table_comments = true,
       .alter_database = false,
       .routines = true,
       .processlist = true,
       .write_limits = false,
       .varchar_60 = "character varying(60)",
       .version_prefix = "15.",
       .missing_table_error = "relation \"nowhere\" does not exist",
       .wrong_password_error = "password authentication failed",
       .int_data_type = "integer",
       .checks_on_sql = "SELECT current_setting('session_replication_role') AS v",
       .checks_on = "\"origin\"",
       .to_hex = "encode(?, 'hex')",
       .unavailable = "no PostgreSQL server (ZORVA_TEST_PG_PORT unset)"},
  };
  return table;
}

const Engine& engine(EngineId id) {
  for (const Engine& e : engines())
    if (e.id == id) return e;
  throw std::logic_error("engine missing from the table");
}

bool Engine::available() const {
  switch (id) {
    case EngineId::Sqlite:
      return true;
    case EngineId::MariaDb:
      return test_mariadb().available();
    case EngineId::Postgres:
      return test_postgres().available();
  }
  return false;
}

std::vector<Engine> engines_where(bool (*wanted)(const Engine&)) {
  std::vector<Engine> out;
  for (const Engine& e : engines())
    if (wanted(e)) out.push_back(e);
  return out;
}

std::string engine_name(const ::testing::TestParamInfo<Engine>& info) { return info.param.name; }

void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }

}  // namespace zorva::test
