#pragma once
// The SQL engines the service tests run on (support_engines.cpp) and a scratch database of a test's own on
// each (support_scratch.cpp); part of the test support that support.h gathers.
#include "support.h"

#include <map>
#include <ostream>
#include <set>

namespace zorva::test {

// Where a scratch database is: its name ("main" on SQLite) and, on a file engine, its file.
struct ScratchPlace {
  std::string database;
  std::filesystem::path file;
};

// An engine's server (or file) reached with the engine's own client, never through the service under test.
// Each engine's support file gives its own (sqlite_client(), mariadb_client(), postgres_client()).
struct EngineClient {
  bool (*available)();
  // Makes an empty database named `name` (a file in `dir` on a file engine).
  ScratchPlace (*make)(const std::filesystem::path& dir, const std::string& name);
  void (*drop)(const ScratchPlace& place);
  // The connection profile the service is given for the place.
  Json (*profile)(const ScratchPlace& place);
  // Runs native SQL in the place.
  void (*load)(const ScratchPlace& place, const std::string& sql);
  // Native SQL's rows, values as the engine's client prints them, its escapes undone (null as "<NULL>").
  Rows (*native)(const ScratchPlace& place, const std::string& sql);
};
const EngineClient& sqlite_client();
const EngineClient& mariadb_client();
const EngineClient& postgres_client();

// A SELECT through the service whose values must come back exactly, with the column types it reports.
struct ExactValues {
  std::string sql;
  Json row;
  std::map<std::string, std::string> types;
};

// A table with generated columns (`items`: id, price, qty, generated total and perhaps half), the rows
// (1, 10, 3) and (2, 7, NULL), and what a copy of it holds.
struct GeneratedColumns {
  const char* ddl;
  std::set<std::string> generated;
  bool refuses_every_column;  // an INSERT of every column's value fails (SQLite leaves generated ones out)
  const char* read;           // the copy's rows, in id order …
  Rows expected;              // … which are these
};

// One step of an EXPLAIN through the service, in the query tab's plan shape (query_block.nested_loop).
struct PlanStep {
  const char* query;
  size_t steps;        // the plan's steps (one a table) for the query
  const char* table;   // the step of this table, as the plan names it (an alias where the query gives one) …
  const char* access;  // … reads it so …
  const char* key;     // … through this key ("" = no key is named)
  const char* rows;    // … estimating: a number of rows examined per scan, "some" (an estimate in `rows`),
                       // "none" (no estimate of either kind) or "" (not checked)
};

// The SQL engines the service tests run on, as one table: a behaviour is written once as a parametrised
// test over it, the quirk flags say where the engines really differ, and each row carries its engine's
// own client and fixtures, so a new engine is one row here (plus its test server). Texts marked with
// {db}, {table}, {id} or {index} take those values through fill().
enum class EngineId { Sqlite, MariaDb, Postgres };

struct Engine {
  EngineId id;
  const char* name;  // the test-name suffix: "sqlite", "mariadb", "postgres"
  const char* type;  // the profile's type, which the DDL previews take as their dialect
  const EngineClient* client;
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
  bool ddl_commits;                  // CREATE TABLE commits the open transaction, so a rollback keeps the table
  const char* varchar_60;            // how a table's structure names VARCHAR(60)
  const char* version_prefix;        // how the connection test's version starts ("" = any)
  const char* missing_table_error;   // part of the engine's message for the missing table `nowhere`
  const char* wrong_password_error;  // part of the refusal of a wrong password ("" = no logins)
  const char* int_data_type;         // information_schema.COLUMNS' DATA_TYPE of an INT column
  const char* checks_on_sql;         // reads whether foreign keys are checked: one row, one value …
  const char* checks_on;             // … which is this JSON when they are
  const char* to_hex;                // lower-case hex of the binary column `?` (null for null)
  const char* refused_length;        // a VARCHAR length in an ALTER that must fail (MariaDB refuses a huge one)
  const char* unavailable;           // why the tests of this engine are skipped ("" = always there)
  // Read with the engine's own client.
  const char* table_count_sql;     // how many tables named {table} the database holds
  const char* index_columns_sql;   // the columns of the index {index} in database {db}, in their order
  const char* session_id_sql;      // the server's id of the session it runs on ("" = no server sessions)
  const char* end_session_sql;     // ends the server session {id}
  const char* session_listed_sql;  // one count: whether the server still lists the session {id}
  const char* running_dump_sql;    // the server's statements still reading {db}'s table big ("" = none)
  Rows designed_table_reads;       // pairs of SQL and its one value about the designer's table {table}
  // Fixtures in the engine's own SQL.
  std::string shop_sql;        // the shop of Scratch::load_shop()
  bool shop_routines;          // the shop has the function order_total and the procedure touch_orders
  const char* city_index_ddl;  // how the shop's customers DDL names its index on city
  const char* two_tables_sql;  // customers (id auto, name, city DEFAULT 'Jakarta') and orders, empty
  const char* big_table_sql;   // big (id, body): 48 rows of about 1 MiB
  std::string trigger_sql;     // tables items (id, v) and audit (n), and a trigger of items writing audit …
  int trigger_statements;      // … in this many statements
  GeneratedColumns generated_columns;
  ExactValues exact_values;
  // EXPLAIN of the shop: native SQL run first (statistics the planner needs), the steps each query gives,
  // and the server versions whose plans carry no cost, none being made up from row counts ("" = every
  // version; null = the plan always has one).
  const char* plan_setup_sql;
  std::vector<PlanStep> plan_steps;
  const char* costless_versions;
  bool plan_key_lengths;  // a step read through a key names the key's length

  bool available() const;
  // `text` with each of its marks ({db}, {table} …) replaced by the value given for it.
  static std::string fill(std::string text, const std::map<std::string, std::string>& values);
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
  const std::string& database() const { return place_.database; }    // "main" on SQLite
  const std::filesystem::path& file() const { return place_.file; }  // SQLite only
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
  ScratchPlace place_;
  bool made_ = false;
};

}  // namespace zorva::test
