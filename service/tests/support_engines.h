#pragma once
// The SQL engines the service tests run on (support_engines.cpp) and a scratch database of a test's own on
// each (support_scratch.cpp); part of the test support that support.h gathers.
#include "support.h"

#include <ostream>

namespace zorva::test {

// The SQL engines the service tests run on, as one table: a behaviour is written once as a parametrised
// test over it, and the quirk flags say where the engines really differ.
enum class EngineId { Sqlite, MariaDb, Postgres };

struct Engine {
  EngineId id;
  const char* name;  // the test-name suffix: "sqlite", "mariadb", "postgres"
  const char* type;  // the profile's type, which the DDL previews take as their dialect
  // Quirks.
  char quote;                        // the identifier quote in text the service writes (view and table DDL)
  bool databases_are_schemas;        // a "database" is a schema of the connected database (PostgreSQL)
  bool one_database_per_file;        // a connection is one file with the single database "main" (SQLite)
  bool backslash_escapes;            // text literals escape backslashes, so the front end doubles them
  bool mysql_statements;             // SHOW …, CHECK TABLE, information_schema reads in MySQL form answer
  bool can_reorder_columns;          // ALTER can move a column
  bool exact_row_counts;             // schema objects count rows exactly (no storage-engine estimate)
  bool table_comments;               // tables carry comments
  bool alter_database;               // ALTER DATABASE in MySQL form runs (CREATE/DROP DATABASE: !one_database_per_file)
  bool routines;                     // DROP PROCEDURE / FUNCTION run
  bool processlist;                  // SHOW FULL PROCESSLIST answers
  bool write_limits;                 // UPDATE/DELETE … LIMIT n changes n of more matching rows
  const char* varchar_60;            // how a table's structure names VARCHAR(60)
  const char* version_prefix;        // how the connection test's version starts ("" = any)
  const char* missing_table_error;   // part of the engine's message for the missing table `nowhere`
  const char* wrong_password_error;  // part of the refusal of a wrong password ("" = no logins)
  const char* int_data_type;         // information_schema.COLUMNS' DATA_TYPE of an INT column
  const char* checks_on_sql;         // reads whether foreign keys are checked: one row, one value …
  const char* checks_on;             // … which is this JSON when they are
  const char* to_hex;                // lower-case hex of the binary column `?` (null for null)
  const char* unavailable;           // why the tests of this engine are skipped ("" = always there)

  bool available() const;
};
const std::vector<Engine>& engines();
const Engine& engine(EngineId id);
// The engines of the table that `wanted` keeps (for a behaviour only some engines have).
std::vector<Engine> engines_where(bool (*wanted)(const Engine&));
// gtest's name for an instance: the engine's name.
std::string engine_name(const ::testing::TestParamInfo<Engine>& info);
void PrintTo(const Engine& engine, std::ostream* out);

// A database of a test's own on one engine: a fresh SQLite file, or a MariaDB database or PostgreSQL schema
// with a random name. It is made and dropped with the engine's own client, never through the service under
// test, and reads go through that client too (null as "<NULL>").
class Scratch {
 public:
  explicit Scratch(const Engine& engine, const std::string& prefix = "zt");
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const Engine& engine() const { return engine_; }
  const std::string& database() const { return database_; }    // "main" on SQLite
  const std::filesystem::path& file() const { return file_; }  // SQLite only
  Json profile() const;
  // Runs native SQL in the database.
  void load(const std::string& sql) const;
  // Native SQL's rows, values as the engine's client prints them (MariaDB's escapes undone).
  Rows native(const std::string& sql) const;
  // The shop: customers (id auto, name VARCHAR(60) NOT NULL, email UNIQUE, city DEFAULT 'Jakarta' with the
  // index idx_city, photo binary) with Ayu/Bandung, Budi/Medan, Citra/NULL; orders (id, customer_id → customers,
  // total) with (1, 1, 20.5), (2, 1, 75), (3, 2, 120.25); the view big_orders (total > 50). PostgreSQL adds a
  // column `joined`, the function order_total and the procedure touch_orders; MariaDB and PostgreSQL the table
  // comment 'people'.
  void load_shop() const;

 private:
  Engine engine_;
  TempDir dir_;
  std::string database_;
  std::filesystem::path file_;
  bool made_ = false;
};

}  // namespace zorva::test
