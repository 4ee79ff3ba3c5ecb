// What only PostgreSQL has, on the real server the test script starts (skipped when none was started):
// schema reading (comments, sizes, table and routine DDL), EXPLAIN of hash joins and deep plans, search_path
// reset and bad input.
// The calls every engine answers alike are in engine_calls_test.cpp.
#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace zorva;
using namespace zorva::test;

namespace {

class PostgresCalls : public SharedService<PostgresCalls> {
 public:
  static bool service_wanted() { return test_postgres().available(); }

 protected:
  void SetUp() override {
    pg_ = test_postgres();
    if (!pg_.available()) GTEST_SKIP() << engine(EngineId::Postgres).unavailable;
    scratch_ = std::make_unique<Scratch>(engine(EngineId::Postgres), "zp");
    scratch_->load_shop();
    schema_ = scratch_->database();
  }
  Json run(const std::string& sql) { return service_->query(pg_.profile(), sql, schema_); }
  Json call(const std::string& path, Json body) {
    body["connection"] = pg_.profile();
    body["database"] = schema_;
    return service_->post("/api" + path, body).json();
  }

  Postgres pg_;
  std::unique_ptr<Scratch> scratch_;
  std::string schema_;
};

TEST_F(PostgresCalls, SchemaReading) {
  run("ANALYZE TABLE `customers`");
  Json objects = call("/schema/objects", {});
  ASSERT_TRUE(objects["success"]) << objects.dump();
  EXPECT_GT(objects["tables"][0]["dataLength"].get<long long>(), 0);

  Json structure = call("/schema/table/structure", {{"tableName", "customers"}});
  ASSERT_TRUE(structure["success"]) << structure.dump();
  EXPECT_EQ(structure["columns"][1]["comment"], "full name");
  EXPECT_EQ(structure["columns"][5]["defaultValue"], "now()");
  EXPECT_EQ(structure["indexes"][0]["Index_type"], "BTREE");
  bool city_index = false;
  for (const auto& row : structure["indexes"])
    city_index =
        city_index || (row["Key_name"] == "idx_city" && row["Column_name"] == "city" && row["Non_unique"] == 1);
  EXPECT_TRUE(city_index) << structure["indexes"].dump();
  // The DDL recreates the table: run it under another name and compare the structures.
  std::string ddl = structure["ddl"];
  EXPECT_NE(ddl.find("CREATE TABLE \"" + schema_ + "\".\"customers\""), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("COMMENT ON TABLE"), std::string::npos) << ddl;
  Json other = service_->query(pg_.profile(), "CREATE DATABASE `" + schema_ + "_copy`;", "", true);
  ASSERT_TRUE(other["success"]);
  std::string copy_ddl = ddl;
  for (size_t at; (at = copy_ddl.find("\"" + schema_ + "\".")) != std::string::npos;)
    copy_ddl.replace(at, schema_.size() + 3, "\"" + schema_ + "_copy\".");
  for (size_t at; (at = copy_ddl.find(" " + schema_ + ".")) != std::string::npos;)  // CREATE INDEX … ON s.t
    copy_ddl.replace(at, schema_.size() + 2, " " + schema_ + "_copy.");
  Json recreated = service_->query(pg_.profile(), copy_ddl, schema_ + "_copy");
  EXPECT_TRUE(recreated["success"]) << copy_ddl << recreated.dump();
  Json copy_structure =
      service_
          ->post("/api/schema/table/structure",
                 {{"connection", pg_.profile()}, {"database", schema_ + "_copy"}, {"tableName", "customers"}})
          .json();
  EXPECT_EQ(copy_structure["columns"], structure["columns"]);
  service_->query(pg_.profile(), "DROP DATABASE `" + schema_ + "_copy`;", "", true);

  Json routine = call("/schema/routine/ddl", {{"routineName", "order_total"}, {"routineType", "FUNCTION"}});
  ASSERT_TRUE(routine["success"]) << routine.dump();
  EXPECT_NE(
      routine["ddl"].get<std::string>().find("CREATE OR REPLACE FUNCTION " + schema_ + ".order_total(p_id integer)"),
      std::string::npos)
      << routine.dump();
  // Saving an edited routine: drop, then the text (its $function$ body holds semicolons).
  Json again = run("DROP FUNCTION IF EXISTS `" + schema_ + "`.`order_total`;\n" + routine["ddl"].get<std::string>() +
                   ";\nSELECT " + schema_ + ".order_total(3) AS t;");
  ASSERT_TRUE(again["success"]) << again.dump();
  EXPECT_EQ(again["results"][2]["rows"][0]["t"], "120.25");
  EXPECT_FALSE(call("/schema/routine/ddl", {{"routineName", "order_total"}, {"routineType", "PROCEDURE"}})["success"]);
}

// The DDL the inspector shows is run in psql in another database: a serial column brings its sequence
// (created first, owned by its column after), and every name outside pg_catalog carries its schema, so
// neither the session's search path nor the database it came from is needed.
TEST_F(PostgresCalls, TableDdlRunsPastedIntoAnotherDatabase) {
  auto ddl_of = [&](const std::string& table) {
    Json structure = call("/schema/table/structure", {{"tableName", table}});
    EXPECT_TRUE(structure["success"]) << structure.dump();
    return structure.value("ddl", std::string());
  };
  const std::string customers = ddl_of("customers"), orders = ddl_of("orders");
  EXPECT_NE(orders.find("CREATE SEQUENCE IF NOT EXISTS \"" + schema_ + "\".\"orders_id_seq\""), std::string::npos)
      << orders;
  EXPECT_NE(orders.find("nextval('" + schema_ + ".orders_id_seq'::regclass)"), std::string::npos) << orders;
  EXPECT_LT(orders.find("CREATE SEQUENCE"), orders.find("CREATE TABLE")) << orders;
  // The structure call leaves the session's own search path as it was.
  EXPECT_EQ(run("SELECT current_schema() AS s")["rows"][0]["s"], schema_);

  Postgres elsewhere = pg_;
  elsewhere.database = "zp_paste_" + std::to_string(std::random_device{}() % 1000000);
  pg_.psql("CREATE DATABASE " + elsewhere.database);
  elsewhere.psql("CREATE SCHEMA " + schema_);
  try {
    elsewhere.psql(customers);
    elsewhere.psql(orders);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "pasted into psql: " << e.what() << "\n" << customers << "\n" << orders;
  }
  EXPECT_EQ(elsewhere.psql("INSERT INTO " + schema_ + ".customers (name) VALUES ('x'); INSERT INTO " + schema_ +
                           ".orders (customer_id, total) VALUES (1, 2.50) RETURNING id, total"),
            Rows({{"1", "2.50"}}));
  // Owned by its column: dropping the table drops the sequence.
  elsewhere.psql("DROP TABLE " + schema_ + ".orders");
  EXPECT_EQ(elsewhere.psql("SELECT count(*) FROM pg_class WHERE relname = 'orders_id_seq'"), Rows({{"0"}}));
  pg_.psql("DROP DATABASE " + elsewhere.database + " WITH (FORCE)");
}

// The objects list never shows 0 records for a table that holds rows: the catalogue's estimate is -1
// until a table is first analysed, and 0 when it was analysed empty and filled later.
TEST_F(PostgresCalls, RecordsOfTablesTheStatisticsHaveNotSeen) {
  scratch_->load(
      "CREATE TABLE never_analysed (id int); INSERT INTO never_analysed SELECT generate_series(1, 5);"
      "CREATE TABLE analysed_empty (id int); ANALYZE analysed_empty; INSERT INTO analysed_empty VALUES (1), (2);"
      "CREATE TABLE still_empty (id int);"
      "CREATE TABLE analysed (id int); INSERT INTO analysed SELECT generate_series(1, 40); ANALYZE analysed;");
  Json objects = call("/schema/objects", {});
  ASSERT_TRUE(objects["success"]) << objects.dump();
  std::map<std::string, Json> rows;
  for (const auto& t : objects["tables"]) rows[t["name"]] = t["rows"];
  EXPECT_EQ(rows["never_analysed"], 5) << objects.dump();
  EXPECT_EQ(rows["analysed_empty"], 2) << objects.dump();
  EXPECT_EQ(rows["still_empty"], 0) << objects.dump();
  EXPECT_EQ(rows["analysed"], 40) << objects.dump();
}

// A join the server runs as a hash join is drawn as one: the plan's join step names its kind.
TEST_F(PostgresCalls, ExplainNamesTheJoinsKind) {
  scratch_->load(
      "CREATE TABLE ha AS SELECT g AS k, g AS v FROM generate_series(1, 5000) g;"
      "CREATE TABLE hb AS SELECT g AS k, g AS v FROM generate_series(1, 5000) g; ANALYZE ha; ANALYZE hb;");
  Json plan = call("/profiler/explain", {{"query", "SELECT * FROM ha JOIN hb ON hb.k = ha.k"}});
  ASSERT_TRUE(plan["success"]) << plan.dump();
  ASSERT_EQ(plan["plan"]["postgres_plan"][0]["Plan"]["Node Type"], "Hash Join") << plan.dump();
  const Json& block = plan["plan"]["query_block"];
  EXPECT_EQ(block["join_type"], "Hash Join") << block.dump();
  ASSERT_EQ(block["nested_loop"].size(), 2u) << block.dump();
  EXPECT_EQ(block["nested_loop"][0]["table"]["access_type"], "ALL");
  // Three tables: the inner join is a step of its own inside the outer one.
  scratch_->load("CREATE TABLE hc AS SELECT g AS k FROM generate_series(1, 5000) g; ANALYZE hc;");
  Json three = call("/profiler/explain", {{"query", "SELECT * FROM ha JOIN hb ON hb.k = ha.k JOIN hc ON hc.k = hb.v"}});
  ASSERT_TRUE(three["success"]) << three.dump();
  const std::string text = three["plan"]["query_block"].dump();
  size_t tables = 0;
  for (size_t at = 0; (at = text.find("\"table_name\"", at)) != std::string::npos; ++at) ++tables;
  EXPECT_EQ(tables, 3u) << text;
  EXPECT_NE(text.find("\"join_type\""), std::string::npos) << text;
  EXPECT_EQ(text.find("Nested Loop"), std::string::npos) << text;
}

// Scalar subqueries inside each other make a plan tree as deep as the query: past the depth every JSON
// text is read to, the plan is refused with a clear error, and a plan within it is shown as before.
TEST_F(PostgresCalls, ExplainOfAVeryDeepPlanIsRefusedClearly) {
  auto nested = [](int depth) {
    std::string sql = "1";
    for (int i = 0; i < depth; ++i) sql = "(SELECT " + sql + " + " + std::to_string(i) + " OFFSET 0)";
    return "SELECT " + sql;
  };
  Json deep = call("/profiler/explain", {{"query", nested(200)}});
  EXPECT_EQ(deep["success"], false) << deep.dump().substr(0, 300);
  EXPECT_NE(deep.value("error", std::string()).find("nested deeper than 256 levels"), std::string::npos)
      << deep.dump().substr(0, 300);
  Json shallow = call("/profiler/explain", {{"query", nested(20)}});
  EXPECT_EQ(shallow["success"], true) << shallow.dump().substr(0, 300);
  EXPECT_TRUE(service_->get("/api/connections").json().is_array());
}

TEST_F(PostgresCalls, FailingScriptStopsAndSessionIsReset) {
  Json failed = run(
      "SET FOREIGN_KEY_CHECKS = 0;\nBEGIN;\nSET search_path TO pg_catalog;\nINSERT INTO `" + schema_ +
      "`.`orders` (customer_id, total) VALUES (99, 1);\nSELECT nope;\nINSERT INTO orders (customer_id) VALUES (1);");
  EXPECT_FALSE(failed["success"]);
  EXPECT_NE(failed["error"].get<std::string>().find("Statement 5 of 6 failed: column \"nope\" does not exist"),
            std::string::npos)
      << failed.dump();
  EXPECT_EQ(failed["summary"]["statements"][5]["success"], false);
  // The open transaction was rolled back, and the next requests see the session's own settings.
  for (int i = 0; i < 3; ++i) {
    Json state =
        run("SELECT current_setting('session_replication_role') AS role, current_schema() AS s, "
            "(SELECT count(*) FROM orders) AS n");
    ASSERT_TRUE(state["success"]) << state.dump();
    EXPECT_EQ(state["rows"][0], Json({{"role", "origin"}, {"s", schema_}, {"n", 3}}));
  }
}

// Rows of a partitioned table (PARTITION BY, or children that INHERIT a parent) share physical addresses
// across partitions: a write of one row is decided by its key filter alone, as the table editor sends it
// (oneRow) and as a MySQL-form UPDATE/DELETE … LIMIT 1 typed in a query tab.
TEST_F(PostgresCalls, OneRowWritesOnPartitionedTablesChangeTheRowTheKeyNames) {
  scratch_->load(
      "CREATE TABLE payment (payment_id int NOT NULL, month int NOT NULL, amount numeric NOT NULL, "
      "PRIMARY KEY (payment_id, month)) PARTITION BY LIST (month);\n"
      "CREATE TABLE payment_m1 PARTITION OF payment FOR VALUES IN (1);\n"
      "CREATE TABLE payment_m2 PARTITION OF payment FOR VALUES IN (2);\n"
      "INSERT INTO payment VALUES (1, 1, 10), (1, 2, 20);\n"
      "CREATE TABLE rental (rental_id int PRIMARY KEY, amount numeric NOT NULL);\n"
      "CREATE TABLE rental_2024 (PRIMARY KEY (rental_id)) INHERITS (rental);\n"
      "CREATE TABLE rental_2025 (PRIMARY KEY (rental_id)) INHERITS (rental);\n"
      "INSERT INTO rental_2024 VALUES (1, 5);\n"
      "INSERT INTO rental_2025 VALUES (2, 7);");
  const std::string s = "`" + schema_ + "`.";
  auto one_row = [&](const std::string& sql) {
    return service_
        ->post("/api/query", Json{{"connection", pg_.profile()}, {"database", schema_}, {"sql", sql}, {"oneRow", true}})
        .json();
  };
  auto payments = [&] {
    return scratch_->native(
        "SELECT (SELECT relname FROM pg_class WHERE oid = p.tableoid), payment_id, month, amount FROM payment p "
        "ORDER BY 1, 2");
  };
  auto rentals = [&] {
    return scratch_->native(
        "SELECT (SELECT relname FROM pg_class WHERE oid = r.tableoid), rental_id, amount FROM rental r ORDER BY 1, 2");
  };
  Json edit = one_row("UPDATE " + s + "`payment` SET `amount` = 11 WHERE `payment_id` = 1 AND `month` = 1;");
  EXPECT_EQ(edit["affectedRows"], 1) << edit.dump();
  EXPECT_EQ(payments(), Rows({{"payment_m1", "1", "1", "11"}, {"payment_m2", "1", "2", "20"}}));
  Json typed = run("UPDATE " + s + "`rental` SET `amount` = 6 WHERE `rental_id` = 1 LIMIT 1;");
  EXPECT_EQ(typed["affectedRows"], 1) << typed.dump();
  EXPECT_EQ(rentals(), Rows({{"rental_2024", "1", "6"}, {"rental_2025", "2", "7"}}));
  Json removed = one_row("DELETE FROM " + s + "`payment` WHERE `payment_id` = 1 AND `month` = 2;");
  EXPECT_EQ(removed["affectedRows"], 1) << removed.dump();
  EXPECT_EQ(payments(), Rows({{"payment_m1", "1", "1", "11"}}));
  Json typed_delete = run("DELETE FROM " + s + "`rental` WHERE `rental_id` = 2 LIMIT 1;");
  EXPECT_EQ(typed_delete["affectedRows"], 1) << typed_delete.dump();
  EXPECT_EQ(rentals(), Rows({{"rental_2024", "1", "6"}}));

  // The parent's key is no key of its children: two children may hold the same id. An edit of one of
  // them through the parent reaches two rows and is undone, and so is a typed LIMIT 1.
  scratch_->load("INSERT INTO rental_2025 VALUES (1, 9)");
  for (const Json& refused : {one_row("UPDATE " + s + "`rental` SET `amount` = 0 WHERE `rental_id` = 1;"),
                              one_row("DELETE FROM " + s + "`rental` WHERE `rental_id` = 1;"),
                              run("UPDATE " + s + "`rental` SET `amount` = 0 WHERE `rental_id` = 1 LIMIT 1;"),
                              run("DELETE FROM " + s + "`rental` WHERE `rental_id` = 1 LIMIT 1;")}) {
    EXPECT_EQ(refused["success"], false) << refused.dump();
    EXPECT_NE(refused.value("error", "").find("matches 2 rows"), std::string::npos) << refused.dump();
  }
  EXPECT_EQ(rentals(), Rows({{"rental_2024", "1", "6"}, {"rental_2025", "1", "9"}}));
}

// What the user writes runs as PostgreSQL reads it: a statement valid in both forms keeps PostgreSQL's
// meaning; the same texts sent as the workspace's own keep the workspace's (its databases are schemas,
// Truncate starts the counter again, completion reads upper-case keys). Read back with psql.
TEST_F(PostgresCalls, UserSqlRunsAsPostgresqlReadsIt) {
  scratch_->load(
      "CREATE TABLE bits (b bit(8), n int);\n"
      "CREATE TABLE counters (id serial PRIMARY KEY, v int);\n"
      "INSERT INTO counters (v) VALUES (1), (2);");
  auto workspace = [&](const std::string& sql) { return service_->query(pg_.profile(), sql, schema_, true); };

  Json bits = run("INSERT INTO bits VALUES (X'1F', 1)");
  EXPECT_EQ(bits["success"], true) << bits.dump();
  EXPECT_EQ(scratch_->native("SELECT b::text, n FROM bits"), Rows({{"00011111", "1"}}));
  Json hex = run("SELECT 0x1F AS v");
  EXPECT_EQ(hex["success"], false) << hex.dump();
  EXPECT_NE(hex.value("error", "").find("trailing junk"), std::string::npos) << hex.dump();

  ASSERT_EQ(run("TRUNCATE TABLE counters")["success"], true);
  ASSERT_EQ(run("INSERT INTO counters (v) VALUES (3)")["success"], true);
  EXPECT_EQ(scratch_->native("SELECT id, v FROM counters"), Rows({{"3", "3"}}));
  ASSERT_EQ(workspace("TRUNCATE TABLE `" + schema_ + "`.`counters`;")["success"], true);
  ASSERT_EQ(run("INSERT INTO counters (v) VALUES (4)")["success"], true);
  EXPECT_EQ(scratch_->native("SELECT id, v FROM counters"), Rows({{"1", "4"}}));

  const std::string columns = "SELECT TABLE_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + schema_ +
                              "' AND TABLE_NAME = 'bits' LIMIT 1";
  EXPECT_EQ(run(columns)["rows"], Json::parse(R"([{"table_name":"bits"}])"));
  EXPECT_EQ(workspace(columns)["rows"], Json::parse(R"([{"TABLE_NAME":"bits"}])"));

  // DROP / CREATE DATABASE name PostgreSQL databases, never the schema of the same name.
  Json drop = run("DROP DATABASE " + schema_);
  EXPECT_EQ(drop["success"], false) << drop.dump();
  EXPECT_NE(drop.value("error", "").find("does not exist"), std::string::npos) << drop.dump();
  EXPECT_EQ(scratch_->native("SELECT count(*) FROM bits"), Rows({{"1"}}));
  const std::string created = schema_ + "_db";
  Json create = run("CREATE DATABASE " + created);
  EXPECT_EQ(create["success"], true) << create.dump();
  const std::string in_catalogue = "SELECT (SELECT count(*) FROM pg_database WHERE datname = '" + created +
                                   "'), (SELECT count(*) FROM pg_namespace WHERE nspname = '" + created + "')";
  EXPECT_EQ(scratch_->native(in_catalogue), Rows({{"1", "0"}}));
  EXPECT_EQ(run("DROP DATABASE " + created)["success"], true);
  EXPECT_EQ(scratch_->native(in_catalogue), Rows({{"0", "0"}}));
}

// A script for psql (the public sample databases start with \c): its client commands are no SQL, so the
// script stops at the first one, even when it goes on after errors, and ends neither "Committed" nor
// with its tables made in the schema it was started in. Its DATABASE statements are PostgreSQL's, which
// refuses them inside the script's transaction: the existing schema of that name keeps its data.
TEST_F(PostgresCalls, ScriptWithPsqlCommandsStopsAtThemAndKeepsNothingAfter) {
  scratch_->load("CREATE TABLE artist (id int PRIMARY KEY, name text);\nINSERT INTO artist VALUES (1, 'AC/DC');");
  auto run_file = [&](const std::string& script, bool one_transaction) {
    Json start = service_
                     ->post("/api/jobs/execute-sql",
                            {{"connection", pg_.profile()},
                             {"database", schema_},
                             {"sqlContent", script},
                             {"options", {{"continueOnError", true}, {"setAutocommitZero", one_transaction}}}})
                     .json();
    EXPECT_EQ(start["success"], true) << start.dump();
    return wait_for_job(*service_, start.value("jobId", ""));
  };
  const std::string sample = "DROP DATABASE IF EXISTS " + schema_ + ";\nCREATE DATABASE " + schema_ + ";\n\n\\c " +
                             schema_ + "\n\nCREATE TABLE album (id int PRIMARY KEY, title text);\n" +
                             "INSERT INTO artist VALUES (2, 'Accept');\n";
  Json job = run_file(sample, true);
  EXPECT_EQ(job["status"], "failed") << job.dump();
  std::string logs = joined_lines(job["logs"]);
  EXPECT_NE(logs.find("\\c is a command of the psql client, not SQL"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Rolled back"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("Committed"), std::string::npos) << logs;
  const std::string state =
      "SELECT (SELECT string_agg(name, ',' ORDER BY id) FROM artist), (SELECT count(*) FROM pg_class c JOIN "
      "pg_namespace n ON n.oid = c.relnamespace WHERE c.relname = 'album' AND n.nspname IN (current_schema(), "
      "'public')), (SELECT count(*) FROM pg_database WHERE datname = '" +
      schema_ + "')";
  EXPECT_EQ(scratch_->native(state), Rows({{"AC/DC", "0", "0"}}));

  // Without a transaction what ran before the command stays; nothing after it runs.
  job = run_file(
      "CREATE TABLE album (id int PRIMARY KEY, title text);\n\\i more.sql\nINSERT INTO artist VALUES (2, "
      "'Accept');\n",
      false);
  EXPECT_EQ(job["status"], "failed") << job.dump();
  logs = joined_lines(job["logs"]);
  EXPECT_NE(logs.find("\\i is a command of the psql client"), std::string::npos) << logs;
  EXPECT_EQ(scratch_->native(state), Rows({{"AC/DC", "1", "0"}}));
  // In a query tab the same line is refused by name.
  Json tab = run("\\c other");
  EXPECT_EQ(tab["success"], false);
  EXPECT_NE(tab.value("error", "").find("\\c is a command of the psql client"), std::string::npos) << tab.dump();
}

// The routine designer saves a trigger function that two tables use: with the same signature the edited
// text replaces it in place (no drop, which the triggers would refuse). A function a view uses: a new
// signature means the old one must go, the view refuses that, and the save is undone with the reason, the
// old function kept; a changed result type needs the drop too. Read back with psql.
TEST_F(PostgresCalls, RoutineDesignerSavesAFunctionThatTriggersUse) {
  scratch_->load(
      "CREATE TABLE a (id int, stamp text);\n"
      "CREATE TABLE b (id int, stamp text);\n"
      "CREATE FUNCTION stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.stamp := 'old'; RETURN NEW; END $$;\n"
      "CREATE TRIGGER a_stamp BEFORE INSERT ON a FOR EACH ROW EXECUTE FUNCTION stamp();\n"
      "CREATE TRIGGER b_stamp BEFORE INSERT ON b FOR EACH ROW EXECUTE FUNCTION stamp();\n"
      "CREATE FUNCTION twice(n int) RETURNS int LANGUAGE sql AS $$ SELECT n * 2 $$;\n"
      "CREATE VIEW doubled AS SELECT twice(21) AS v;");
  auto save = [&](const std::string& name, const std::string& ddl) {
    return call("/ddl/execute", {{"ddl", ddl}, {"routineName", name}, {"routineType", "FUNCTION"}});
  };
  auto definition = [&](const std::string& signature) {
    Rows rows = scratch_->native("SELECT pg_get_functiondef('" + signature + "'::regprocedure)");
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  };
  Json loaded = call("/schema/routine/ddl", {{"routineName", "stamp"}, {"routineType", "FUNCTION"}});
  ASSERT_TRUE(loaded["success"]) << loaded.dump();
  std::string edited = loaded["ddl"].get<std::string>();
  edited.replace(edited.find("'old'"), 5, "'new'");
  Json saved = save("stamp", edited);
  ASSERT_EQ(saved["success"], true) << saved.dump();
  EXPECT_NE(definition("stamp()").find("NEW.stamp := 'new'"), std::string::npos) << definition("stamp()");
  scratch_->load("INSERT INTO a (id) VALUES (1); INSERT INTO b (id) VALUES (2);");
  EXPECT_EQ(scratch_->native("SELECT stamp FROM a UNION ALL SELECT stamp FROM b"), Rows({{"new"}, {"new"}}));

  // A new signature: the old twice(integer) cannot go while the view uses it.
  Json refused =
      save("twice", "CREATE OR REPLACE FUNCTION twice(n bigint) RETURNS int LANGUAGE sql AS $$ SELECT (n * 2)::int $$");
  EXPECT_EQ(refused["success"], false) << refused.dump();
  const std::string error = refused.value("error", "");
  EXPECT_NE(error.find("The signature of twice changed, and the old twice(integer) cannot be dropped"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("the old function is kept"), std::string::npos) << error;
  EXPECT_EQ(scratch_->native("SELECT oid::regprocedure::text FROM pg_proc WHERE proname = 'twice' AND pronamespace = "
                             "current_schema()::regnamespace"),
            Rows({{"twice(integer)"}}));

  // A changed result type cannot be replaced in place; the view that uses twice(int) keeps it.
  Json retyped =
      save("twice", "CREATE OR REPLACE FUNCTION twice(n int) RETURNS bigint LANGUAGE sql AS $$ SELECT n * 3 $$");
  EXPECT_EQ(retyped["success"], false) << retyped.dump();
  EXPECT_NE(retyped.value("error", "").find("cannot be dropped"), std::string::npos) << retyped.dump();
  EXPECT_EQ(scratch_->native("SELECT v FROM doubled"), Rows({{"42"}}));
  // Once nothing uses it, the same save drops and creates it.
  scratch_->load("DROP VIEW doubled;");
  Json again =
      save("twice", "CREATE OR REPLACE FUNCTION twice(n int) RETURNS bigint LANGUAGE sql AS $$ SELECT n * 3 $$");
  EXPECT_EQ(again["success"], true) << again.dump();
  EXPECT_EQ(scratch_->native("SELECT twice(2), pg_typeof(twice(2))"), Rows({{"6", "bigint"}}));
}

TEST_F(PostgresCalls, ResultFieldsNameTheTableTheServerReadThem) {
  // A table outside the tab's schema, found through the search path (schema, then public).
  const std::string outside = schema_ + "_artist";
  Json made = run("CREATE TABLE public." + outside + " (id INT PRIMARY KEY, name TEXT); INSERT INTO public." + outside +
                  " VALUES (1, 'a');");
  ASSERT_TRUE(made["success"]) << made.dump();
  Json found = run("SELECT *, 1 + 1 AS two FROM " + outside);
  ASSERT_TRUE(found["success"]) << found.dump();
  const Json& fields = found["fields"];
  ASSERT_EQ(fields.size(), 3u) << found.dump();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(fields[i]["schema"], "public") << fields.dump();
    EXPECT_EQ(fields[i]["table"], outside) << fields.dump();
  }
  EXPECT_FALSE(fields[2].contains("table")) << fields.dump();  // computed: no table
  Json own = run("SELECT o.id, c.name FROM orders o JOIN customers c ON c.id = o.customer_id LIMIT 1");
  ASSERT_TRUE(own["success"]) << own.dump();
  EXPECT_EQ(own["fields"][0]["table"], "orders") << own.dump();
  EXPECT_EQ(own["fields"][1]["table"], "customers");
  EXPECT_EQ(own["fields"][1]["schema"], schema_);
  run("DROP TABLE public." + outside);
}

TEST_F(PostgresCalls, BadInputGivesTheServersMessage) {
  auto test = [&](Json profile) { return service_->post("/api/connections/test", profile).json(); };
  struct Case {
    const char* what;
    Json change;
    const char* message;
  };
  const Case cases[] = {
      {"missing database", {{"database", "no_such_db"}}, "database \"no_such_db\" does not exist"},
      {"closed port", {{"port", free_port()}}, "Connection refused"},
      {"ssl on, server without TLS", {{"ssl", true}}, "SSL"},
  };
  for (const auto& c : cases) {
    Json profile = pg_.profile();
    profile.erase("id");
    for (const auto& [k, v] : c.change.items()) profile[k] = v;
    Json reply = test(profile);
    EXPECT_FALSE(reply["success"]) << c.what;
    EXPECT_NE(reply.value("error", "").find(c.message), std::string::npos) << c.what << ": " << reply.dump();
  }
  // A name with quotes, and a schema the user may not read.
  EXPECT_TRUE(run("CREATE TABLE `we\"ird``name` (`it's` int); INSERT INTO `we\"ird``name` VALUES (1);")["success"]);
  Json odd = run("SELECT `it's` FROM `" + schema_ + "`.`we\"ird``name`");
  EXPECT_EQ(odd["rows"], Json::array({{{"it's", 1}}})) << odd.dump();
  const std::string password = "pw-" + schema_;
  ASSERT_TRUE(run("CREATE ROLE " + schema_ + "_r LOGIN PASSWORD '" + password + "'")["success"]);
  Json limited = pg_.profile();
  limited.erase("id");
  limited["user"] = schema_ + "_r";
  limited["password"] = password;
  Json denied = service_->post("/api/schema/objects", {{"connection", limited}, {"database", schema_}}).json();
  EXPECT_FALSE(denied["success"]);
  EXPECT_NE(denied.value("error", "").find("permission denied for schema " + schema_), std::string::npos)
      << denied.dump();
  Json read = service_->query(limited, "SELECT * FROM `" + schema_ + "`.`customers`", schema_);
  EXPECT_NE(read.value("error", "").find("permission denied"), std::string::npos) << read.dump();
  run("DROP ROLE " + schema_ + "_r");
}

}  // namespace
