// PostgreSQL dumps through the real service: a schema with types, sequences, identity and generated
// columns, indexes, foreign keys, views, routines and triggers, dumped and replayed into an empty schema
// by the execute-SQL job and by psql, then read back with psql.
#include "support.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

using namespace zorva;
using namespace zorva::test;
using namespace std::chrono_literals;

namespace {

Json follow_job(Service& service, const Json& start) {
  EXPECT_EQ(start.value("success", false), true) << start.dump();
  if (!start.contains("jobId")) return start;
  return wait_for_job(service, start["jobId"].get<std::string>());
}

class PostgresTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_ = test_postgres();
    if (!pg_.available()) GTEST_SKIP() << "no PostgreSQL test server";
    lock_ = std::make_unique<NamedLock>("postgres-xfer");
    for (const char* s : {"xfer_src", "xfer_dst", "xfer_psql"})
      pg_.psql(std::string("DROP SCHEMA IF EXISTS ") + s + " CASCADE");
  }
  void TearDown() override {
    if (!pg_.available()) return;
    for (const char* s : {"xfer_src", "xfer_dst", "xfer_psql"})
      pg_.psql(std::string("DROP SCHEMA IF EXISTS ") + s + " CASCADE");
  }
  // Rows of a query in one schema, with the schema's name taken out of the text.
  std::vector<std::vector<std::string>> in_schema(const std::string& schema, const std::string& sql) {
    auto rows = pg_.psql("SET search_path TO " + schema + "; " +
                         std::regex_replace(sql, std::regex("SCHEMA"), "'" + schema + "'"));
    for (auto& row : rows)
      for (auto& v : row) v = std::regex_replace(v, std::regex(schema + "\\."), "");
    return rows;
  }
  std::unique_ptr<NamedLock> lock_;  // the tests of this fixture share their schemas
  Postgres pg_;
  Service service_;
};

const char* kFixture = R"SQL(
CREATE SCHEMA xfer_src; SET search_path TO xfer_src;
CREATE TYPE mood AS ENUM ('ok', 'it''s bad');
CREATE SEQUENCE counter START 100 INCREMENT 5;
CREATE TABLE people (
  id serial PRIMARY KEY, name text NOT NULL, note text, big bigint, amount numeric(40,10), ratio double precision,
  born date, seen timestamptz, data bytea, ok boolean, m mood, doc jsonb, tags text[],
  code int GENERATED ALWAYS AS IDENTITY, len int GENERATED ALWAYS AS (length(name)) STORED,
  ticket int DEFAULT nextval('counter'), "Mixed Case" varchar(20) UNIQUE);
CREATE TABLE orders (id int PRIMARY KEY, person_id int REFERENCES people(id) ON DELETE CASCADE,
  total numeric(10,2) CHECK (total >= 0));
CREATE INDEX orders_total ON orders (total DESC);
CREATE UNIQUE INDEX people_lower_name ON people (lower(name));
CREATE FUNCTION bump() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.total := NEW.total + 1; RETURN NEW; END; $$;
CREATE TRIGGER orders_bump BEFORE INSERT ON orders FOR EACH ROW EXECUTE FUNCTION bump();
CREATE FUNCTION twice(x int) RETURNS int LANGUAGE sql AS 'SELECT x * 2';
CREATE PROCEDURE noop() LANGUAGE plpgsql AS $$ BEGIN PERFORM 1; END $$;
CREATE VIEW named AS SELECT id, name FROM people WHERE name LIKE 'O%';
INSERT INTO people (name, note, big, amount, ratio, born, seen, data, ok, m, doc, tags, "Mixed Case") VALUES
  ('O''Brien', 'C:\dir\', 9223372036854775807, 123456789012345678901234567890.0123456789, 0.1, '2024-02-29',
   '1999-12-31 23:59:59.123456+00', '\x00ff275c', true, 'it''s bad', '{"a": "b\"c", "n": 1.50}', '{"x,y", "z"}', 'a'),
  ('é😀 "q"', NULL, -9223372036854775808, -1, 'NaN', 'infinity', '-infinity', '\x', false, 'ok', NULL, '{}', NULL),
  ('''); DROP TABLE people; --', E'line\nbreak\ttab', 0, NULL, '-Infinity', NULL, NULL, NULL, NULL, NULL, '[]', NULL, 'c');
INSERT INTO orders VALUES (1, 3, 12.5), (2, 1, 0);
SELECT nextval('counter');
)SQL";

}  // namespace

TEST_F(PostgresTransfer, DumpReplaysIntoAnEmptySchemaThroughTheServiceAndThroughPsql) {
  pg_.psql(kFixture);
  Json job = follow_job(service_, service_
                                      .post("/api/jobs/dump-sql", {{"connection", pg_.profile()},
                                                                   {"database", "xfer_src"},
                                                                   {"withData", true},
                                                                   {"options",
                                                                    {{"addDropTable", true},
                                                                     {"completeInserts", true},
                                                                     {"lockTables", true},
                                                                     {"disableForeignKeyChecks", true}}}})
                                      .json());
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["errorsCount"], 0) << joined_lines(job["logs"]);
  EXPECT_EQ(job["tablesCount"], 3);
  EXPECT_EQ(job["currentRows"], 5);
  EXPECT_EQ(job["result"]["filename"], "xfer_src_dump_full.sql");
  const std::string text = job_file(service_, job);
  EXPECT_EQ(text.find("xfer_src."), std::string::npos) << "no object is tied to the source schema:\n" << text;
  EXPECT_NE(text.find("OVERRIDING SYSTEM VALUE"), std::string::npos);

  pg_.psql("CREATE SCHEMA xfer_dst; CREATE SCHEMA xfer_psql");
  Json run = follow_job(service_, service_
                                      .post("/api/jobs/execute-sql",
                                            {{"connection", pg_.profile()},
                                             {"database", "xfer_dst"},
                                             {"sqlContent", text},
                                             {"options", {{"continueOnError", false}, {"setAutocommitZero", true}}}})
                                      .json());
  ASSERT_EQ(run["status"], "completed") << joined_lines(run["logs"]) << text;
  EXPECT_EQ(run["errorsCount"], 0);
  pg_.psql("SET search_path TO xfer_psql; " + text);

  const std::vector<std::string> reads = {
      "SELECT * FROM people ORDER BY id",
      "SELECT *, encode(data, 'hex') FROM people ORDER BY id",
      "SELECT * FROM orders ORDER BY id",
      "SELECT * FROM named ORDER BY id",
      "SELECT table_name, column_name, data_type, udt_name, is_nullable, column_default, is_identity, "
      "identity_generation, "
      "is_generated, generation_expression FROM information_schema.columns WHERE table_schema = SCHEMA ORDER BY "
      "table_name, ordinal_position",
      "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = SCHEMA ORDER BY indexname",
      "SELECT conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE connamespace = SCHEMA::regnamespace ORDER BY "
      "conname",
      "SELECT tgname, tgrelid::regclass FROM pg_trigger WHERE NOT tgisinternal AND tgrelid::regclass::text IN "
      "('orders') ORDER BY 1",
      "SELECT proname, prokind, prosrc FROM pg_proc WHERE pronamespace = SCHEMA::regnamespace ORDER BY proname",
      "SELECT sequencename, last_value, increment_by FROM pg_sequences WHERE schemaname = SCHEMA ORDER BY 1",
      "SELECT enum_range(NULL::mood)::text",
  };
  for (const auto& read : reads) {
    const auto expected = in_schema("xfer_src", read);
    EXPECT_EQ(in_schema("xfer_dst", read), expected) << read;
    EXPECT_EQ(in_schema("xfer_psql", read), expected) << read << " (replayed by psql)";
  }
  // Sequences and identities go on where the source stopped; the trigger came after the rows.
  for (const char* schema : {"xfer_src", "xfer_dst"}) {
    EXPECT_EQ(in_schema(schema, "INSERT INTO people (name) VALUES ('new') RETURNING id, code, ticket, len"),
              (std::vector<std::vector<std::string>>{{"4", "4", "120", "3"}}))
        << schema;
    EXPECT_EQ(in_schema(schema, "INSERT INTO orders VALUES (3, 4, 1) RETURNING total"),
              (std::vector<std::vector<std::string>>{{"2.00"}}));
  }
}

namespace {

// One of each kind of object a schema holds, several created in an order that their oids alone would
// get wrong: a view replaced to read a later one, a function over a table's rows, a rule that redirects
// the rows of a parent table to its child.
const char* kEveryKind = R"SQL(
CREATE SCHEMA xfer_src; SET search_path TO xfer_src;
CREATE TYPE rating AS ENUM ('G', 'PG', 'R');
CREATE DOMAIN year AS integer CONSTRAINT year_check CHECK (VALUE >= 1901 AND VALUE <= 2155);
CREATE DOMAIN ratings AS rating[] NOT NULL DEFAULT '{}';
CREATE TYPE price_tag AS (amount numeric(8,2), since year);
CREATE FUNCTION _concat(text, text) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$ SELECT CASE WHEN $1 IS NULL THEN $2 WHEN $2 IS NULL THEN $1 ELSE $1 || ', ' || $2 END $$;
CREATE AGGREGATE concat_all(text) (SFUNC = _concat, STYPE = text);
CREATE TABLE film (id int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, title text NOT NULL, release_year year,
  rating rating DEFAULT 'G', ratings ratings, price price_tag, title_len int GENERATED ALWAYS AS (length(title)) STORED,
  last_update timestamptz NOT NULL DEFAULT now());
CREATE FUNCTION films_rated(r rating) RETURNS SETOF film LANGUAGE sql STABLE
  AS $$ SELECT * FROM film WHERE rating = r ORDER BY id $$;
CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.last_update := '2000-01-01'; RETURN NEW; END $$;
CREATE TRIGGER film_touch BEFORE UPDATE ON film FOR EACH ROW EXECUTE FUNCTION touch();
CREATE VIEW top_titles AS SELECT 'none'::text AS titles;
CREATE VIEW film_titles AS SELECT id, title, rating FROM film;
CREATE VIEW rated_summary AS SELECT rating, concat_all(title ORDER BY title) AS titles FROM film_titles GROUP BY rating;
CREATE OR REPLACE VIEW top_titles AS SELECT titles FROM rated_summary WHERE rating = 'G';
CREATE MATERIALIZED VIEW film_count AS SELECT count(*) AS n FROM film;
CREATE TABLE rental (id int NOT NULL, film_id int REFERENCES film (id), rented date NOT NULL, PRIMARY KEY (id, rented))
  PARTITION BY RANGE (rented);
CREATE TABLE rental_2024 PARTITION OF rental FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE TABLE rental_rest PARTITION OF rental DEFAULT;
CREATE INDEX rental_film ON rental (film_id);
CREATE TABLE payment (id int PRIMARY KEY, amount numeric(6,2) NOT NULL CHECK (amount >= 0), paid date);
CREATE TABLE payment_2024 (note text, CHECK (paid >= '2024-01-01')) INHERITS (payment);
CREATE RULE payment_insert_2024 AS ON INSERT TO payment WHERE NEW.paid >= '2024-01-01'
  DO INSTEAD INSERT INTO payment_2024 (id, amount, paid) VALUES (NEW.id, NEW.amount, NEW.paid);
INSERT INTO film (title, release_year, rating, ratings, price) VALUES ('Alien', 1979, 'R', '{R}', ROW(9.99, 1979)),
  ('Babe', 1995, 'G', '{G,PG}', NULL), ('Cars', 2006, 'G', DEFAULT, ROW(4.5, 2006));
UPDATE film SET title = title WHERE id = 1;
INSERT INTO rental VALUES (1, 1, '2024-03-01'), (2, 2, '2023-05-05'), (3, 3, '2024-12-31');
INSERT INTO payment VALUES (1, 5.00, '2023-01-01'), (2, 7.50, '2024-02-02');
INSERT INTO payment_2024 VALUES (3, 1.25, '2024-06-06', 'direct');
REFRESH MATERIALIZED VIEW film_count;
)SQL";

// A database of its own on the test server, dropped at the end.
struct ScratchDatabase {
  explicit ScratchDatabase(const Postgres& server) : admin(server), db(server) {
    db.database = "zp_restore_" + std::to_string(std::random_device{}() % 1000000);
    admin.psql("CREATE DATABASE " + db.database);
  }
  ~ScratchDatabase() {
    try {
      admin.psql("DROP DATABASE IF EXISTS " + db.database + " WITH (FORCE)");
    } catch (...) {
    }
  }
  // Replays a SQL file as a user would: psql stopping at the first error, which it then names.
  void restore(const std::filesystem::path& file) const {
    run_client({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", db.host, "-p", std::to_string(db.port), "-U",
                db.user, "-d", db.database, "-f", file.string()},
               "PGPASSWORD", db.password);
  }
  Postgres admin;
  Postgres db;
};

// The schema as pg_dump prints it, without its name, comments, the statements about the schema itself
// and the random key of its \restrict lines: two schemas of the same objects print the same.
std::string schema_text(const Postgres& server, const std::string& schema) {
  const std::string text =
      run_client({"pg_dump", "-h", server.host, "-p", std::to_string(server.port), "-U", server.user, "-d",
                  server.database, "--schema-only", "--no-owner", "--no-privileges", "-n", schema},
                 "PGPASSWORD", server.password);
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("--", 0) == 0 || line.find(" SCHEMA ") != std::string::npos ||
        line.rfind("\\restrict ", 0) == 0 || line.rfind("\\unrestrict ", 0) == 0)
      continue;
    kept += std::regex_replace(line, std::regex("\\b" + schema + "\\."), "") + "\n";
  }
  return kept;
}

}  // namespace

// The dump of every kind of object replays with psql, stopping at the first error, into an empty
// database; the catalogue pg_dump reads there is the source's, and so are the rows, each in its own
// table of a hierarchy. Replayed a second time over the copy, its DROP statements clear the way.
TEST_F(PostgresTransfer, EveryKindOfObjectRestoresWithPsqlIntoAnEmptyDatabase) {
  pg_.psql(kEveryKind);
  Json job = follow_job(service_, service_
                                      .post("/api/jobs/dump-sql", {{"connection", pg_.profile()},
                                                                   {"database", "xfer_src"},
                                                                   {"withData", true},
                                                                   {"options", {{"addDropTable", true}}}})
                                      .json());
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["message"], "Dump completed") << joined_lines(job["logs"]);
  EXPECT_EQ(job["errorsCount"], 0) << joined_lines(job["logs"]);
  EXPECT_EQ(job["warningsCount"], 0) << joined_lines(job["logs"]);
  EXPECT_EQ(job["tablesCount"], 10);  // 6 tables, 3 views, 1 materialized view
  const std::string text = job_file(service_, job);
  TempDir scratch;
  const auto file = scratch.path() / "dump.sql";
  std::ofstream(file, std::ios::binary) << text;

  ScratchDatabase target(pg_);
  for (int round = 1; round <= 2; ++round) {
    try {
      target.restore(file);
    } catch (const std::exception& e) {
      FAIL() << "psql, round " << round << ": " << e.what() << "\n" << text;
    }
  }
  EXPECT_EQ(schema_text(target.db, "public"), schema_text(pg_, "xfer_src"));

  const std::vector<std::string> reads = {
      "SELECT tableoid::regclass, * FROM film ORDER BY id",
      "SELECT tableoid::regclass, * FROM rental ORDER BY id",
      "SELECT tableoid::regclass, * FROM payment ORDER BY id",
      "SELECT * FROM payment_2024 ORDER BY id",
      "SELECT id, title FROM films_rated('G')",
      "SELECT * FROM top_titles",
      "SELECT * FROM rated_summary ORDER BY 1",
      "SELECT * FROM film_count",
      "SELECT concat_all(title ORDER BY id) FROM film",
  };
  for (const auto& read : reads) {
    const auto expected = in_schema("xfer_src", read);
    EXPECT_EQ(target.db.psql(read), expected) << read;
  }
  EXPECT_EQ(target.db.psql("SELECT count(*) FROM payment_2024"), Rows({{"2"}}));
  // The identity goes on where the source stopped, the trigger and the rule work again.
  EXPECT_EQ(target.db.psql("INSERT INTO film (title) VALUES ('Dune') RETURNING id, title_len"), Rows({{"4", "4"}}));
  EXPECT_EQ(target.db.psql("UPDATE film SET title = 'Dune 2' WHERE id = 4 RETURNING last_update::date"),
            Rows({{"2000-01-01"}}));
  EXPECT_EQ(target.db.psql("INSERT INTO payment VALUES (9, 1, '2024-09-09'); SELECT tableoid::regclass FROM payment "
                           "WHERE id = 9"),
            Rows({{"payment_2024"}}));
}

// Objects the dump cannot write are each named as a warning, and the job says it completed with
// warnings; the rest of the file still replays.
TEST_F(PostgresTransfer, ObjectsTheDumpCannotWriteAreNamedAndTheJobEndsWithWarnings) {
  struct Case {
    const char* sql;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"CREATE TYPE span AS RANGE (subtype = float8)", "range type \"span\""},
      {"CREATE FUNCTION near(int, int) RETURNS boolean LANGUAGE sql AS 'SELECT abs($1 - $2) < 2'; CREATE OPERATOR "
       "~~~ (LEFTARG = int, RIGHTARG = int, FUNCTION = near)",
       "operator \"~~~(integer,integer)\""},
      {"CREATE COLLATION plain FROM \"C\"", "collation \"plain\""},
  };
  std::string setup =
      "CREATE SCHEMA xfer_src; SET search_path TO xfer_src; CREATE TABLE t (id int PRIMARY KEY); "
      "INSERT INTO t VALUES (1), (2);";
  for (const auto& c : cases) setup += std::string(c.sql) + ";";
  pg_.psql(setup);
  Json job = follow_job(
      service_,
      service_.post("/api/jobs/dump-sql", {{"connection", pg_.profile()}, {"database", "xfer_src"}, {"withData", true}})
          .json());
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["message"], "Dump completed with warnings");
  EXPECT_EQ(job["warningsCount"], static_cast<int>(cases.size())) << joined_lines(job["logs"]);
  EXPECT_EQ(job["errorsCount"], 0);
  const std::string logs = joined_lines(job["logs"]);
  for (const auto& c : cases)
    EXPECT_NE(logs.find(std::string("[WARN] ") + c.named + " is not written to the dump"), std::string::npos)
        << c.named << "\n"
        << logs;

  TempDir scratch;
  const auto file = scratch.path() / "dump.sql";
  std::ofstream(file, std::ios::binary) << job_file(service_, job);
  ScratchDatabase target(pg_);
  target.restore(file);
  EXPECT_EQ(target.db.psql("SELECT id FROM t ORDER BY id"), Rows({{"1"}, {"2"}}));
}

TEST_F(PostgresTransfer, OneTableStructureOnlyAndAStoppedStreamLeavesTheSessionUsable) {
  pg_.psql(kFixture);
  pg_.psql("SET search_path TO xfer_src; INSERT INTO orders SELECT g, 1, g FROM generate_series(10, 60000) g");
  Json job = follow_job(
      service_,
      service_
          .post("/api/jobs/dump-sql",
                {{"connection", pg_.profile()}, {"database", "xfer_src"}, {"table", "orders"}, {"withData", false}})
          .json());
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["result"]["filename"], "orders_dump_structure.sql");
  const std::string text = job_file(service_, job);
  EXPECT_NE(text.find("CREATE TABLE \"orders\""), std::string::npos);
  EXPECT_NE(text.find("orders_total"), std::string::npos);
  EXPECT_NE(text.find("CREATE TRIGGER orders_bump"), std::string::npos);
  EXPECT_EQ(text.find("CREATE TABLE \"people\""), std::string::npos);
  EXPECT_EQ(text.find("INSERT INTO"), std::string::npos);
  EXPECT_EQ(text.find("DROP TABLE IF EXISTS \"orders\" CASCADE"), std::string::npos)
      << "one table never cascades to others";

  Json missing = follow_job(
      service_,
      service_.post("/api/jobs/dump-sql", {{"connection", pg_.profile()}, {"database", "xfer_src"}, {"table", "nope"}})
          .json());
  EXPECT_EQ(missing["status"], "failed");
  EXPECT_NE(missing.value("error", "").find("nope"), std::string::npos);

  // Stopped while rows stream: the job ends stopped and the service still answers on that server.
  Json start =
      service_
          .post("/api/jobs/dump-sql", {{"connection", pg_.profile()}, {"database", "xfer_src"}, {"table", "orders"}})
          .json();
  const std::string id = start["jobId"];
  for (int i = 0; i < 2000; ++i) {
    Json now = service_.get("/api/jobs/" + id).json()["job"];
    if (now.value("currentRows", 0) > 0 || now.value("status", "") != "running") break;
    std::this_thread::sleep_for(1ms);
  }
  service_.post("/api/jobs/" + id + "/pause", Json::object());
  service_.post("/api/jobs/" + id + "/stop", Json::object());
  Json stopped = follow_job(service_, start);
  EXPECT_EQ(stopped["status"], "stopped") << stopped.dump();
  Json after = service_.query(pg_.profile(), "SELECT COUNT(*) AS n FROM orders", "xfer_src");
  EXPECT_EQ(after["rows"][0]["n"], 59993) << after.dump();
}

// A CSV export holds every row once, in the table's order, whatever the number of rows and their width:
// counts on both sides of the sizes the rows are read in, and rows of 1 MiB among short ones.
TEST_F(PostgresTransfer, ExportHoldsEveryRowOnceForAnyCountAndWidth) {
  struct Case {
    int rows;
    const char* body;  // the SQL of the value of row g
  };
  const Case cases[] = {
      {0, "'x'"},
      {1, "'x'"},
      {16, "'it''s, \"q\"'"},
      {17, "'x'"},
      {144, "g::text"},
      {145, "g::text"},
      {19360, "'y'"},
      {25000, "repeat('ab', g % 7)"},
      {6, "CASE WHEN g % 2 = 0 THEN repeat(md5(g::text), 32768) ELSE 'short' END"},
  };
  pg_.psql("CREATE SCHEMA xfer_src");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows of " + c.body);
    pg_.psql(std::string("SET search_path TO xfer_src; DROP TABLE IF EXISTS t; CREATE TABLE t (id int, body text);") +
             "INSERT INTO t SELECT g, " + c.body + " FROM generate_series(1, " + std::to_string(c.rows) +
             ") g ORDER BY 1");
    Json job = follow_job(
        service_,
        service_
            .post("/api/jobs/export",
                  {{"connection", pg_.profile()}, {"database", "xfer_src"}, {"table", "t"}, {"format", "csv"}})
            .json());
    ASSERT_EQ(job["status"], "completed") << job.dump();
    const std::string text = job_file(service_, job);
    // Every line after the header starts with its id, 1 to `rows` in order; the bodies' total length matches.
    std::vector<int> ids;
    size_t body_chars = 0;
    size_t at = text.find('\n') + 1;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t comma = line.find(',');
      ASSERT_NE(comma, std::string::npos) << line.substr(0, 80);
      ASSERT_GE(comma, 2u) << line.substr(0, 80);
      ids.push_back(std::stoi(line.substr(1, comma - 2)));  // each value is quoted
      body_chars += line.size() - comma - 1;
      at = end + 1;
    }
    ASSERT_EQ(ids.size(), static_cast<size_t>(c.rows));
    for (int i = 0; i < c.rows; ++i) ASSERT_EQ(ids[i], i + 1) << "at line " << i + 1;
    auto want = pg_.psql("SELECT COALESCE(sum(length(replace(body, '\"', '\"\"')) + 2), 0) FROM xfer_src.t");
    EXPECT_EQ(std::to_string(body_chars), want.at(0).at(0));
  }
}

// Chosen columns are read in one pass, in the order chosen, generated ones included; a name that is not
// a column is refused, whatever it holds.
TEST_F(PostgresTransfer, ExportOfChosenColumnsReadsEveryRowOnceInTheChosenOrder) {
  pg_.psql(
      "CREATE SCHEMA xfer_src; SET search_path TO xfer_src;"
      "CREATE TABLE t (id int, \"we\"\"ird\" text, twice int GENERATED ALWAYS AS (id * 2) STORED);"
      "INSERT INTO t (id, \"we\"\"ird\") SELECT g, 'v' || g FROM generate_series(1, 12001) g ORDER BY 1");
  auto run = [&](const Json& columns) {
    return follow_job(service_, service_
                                    .post("/api/jobs/export", {{"connection", pg_.profile()},
                                                               {"database", "xfer_src"},
                                                               {"table", "t"},
                                                               {"format", "csv"},
                                                               {"columns", columns}})
                                    .json());
  };
  Json job = run(Json::array({"twice", "we\"ird", "id"}));
  ASSERT_EQ(job["status"], "completed") << job.dump();
  const std::string text = job_file(service_, job);
  EXPECT_EQ(text.substr(0, text.find("\r\n", text.find("\r\n") + 2) + 2),
            "\"twice\",\"we\"\"ird\",\"id\"\r\n\"2\",\"v1\",\"1\"\r\n");
  size_t lines = 0, ids = 0;
  for (size_t at = text.find("\r\n") + 2; at < text.size(); at = text.find("\r\n", at) + 2) {
    ++lines;
    const std::string line = text.substr(at, text.find("\r\n", at) - at);
    ids += std::stoul(line.substr(line.rfind(',') + 2));
  }
  EXPECT_EQ(lines, 12001u);
  EXPECT_EQ(ids, 12001u * 12002u / 2) << "every id once";

  for (const char* bad : {"nope", "id\", 1/0, \"id", "id; DROP TABLE t; --"}) {
    Json refused = run(Json::array({"id", bad}));
    EXPECT_EQ(refused["status"], "failed") << bad;
    EXPECT_NE(refused.dump().find("does not exist"), std::string::npos) << refused.dump();
  }
  EXPECT_EQ(pg_.psql("SELECT count(*) FROM xfer_src.t").at(0).at(0), "12001");
}

namespace {

// A csv export of a table (or of chosen columns) to its end: the finished job and its file.
std::pair<Json, std::string> export_csv(Service& service, const Json& profile, const std::string& table,
                                        const std::vector<std::string>& columns = {}) {
  Json body = {{"connection", profile}, {"database", "xfer_src"}, {"table", table}, {"format", "csv"}};
  if (!columns.empty()) body["columns"] = columns;
  Json job = follow_job(service, service.post("/api/jobs/export", body).json());
  if (job.value("status", "") != "completed") return {job, ""};
  return {job, job_file(service, job)};
}

bool written_by_server(const Json& job) {
  return joined_lines(job["logs"]).find("Rows written as CSV by the server") != std::string::npos;
}

// The job files a service has in its temporary folder.
std::vector<std::string> spooled_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // In the service's own temporary folder inside `dir`.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.path().filename().string().rfind("zorva-job-", 0) == 0) names.push_back(entry.path().string());
  return names;
}

const char* kTypesFixture = R"SQL(
CREATE SCHEMA xfer_src; SET search_path TO xfer_src;
CREATE DOMAIN flag AS boolean;
CREATE DOMAIN blob AS bytea;
CREATE TYPE mood AS ENUM ('ok', 'it''s bad');
CREATE TABLE "All Types" (
  id int, small smallint, big bigint, amount numeric(30,4), ratio double precision, single real,
  name text, code varchar(12), ch char(3), ok boolean, f flag, born date, seen timestamp, seen_tz timestamptz,
  at time, span interval, data bytea, b blob, doc json, docb jsonb, tags text[], nums int[], u uuid, ip inet,
  m mood, "Mixed ""Q"", col" text, twice int GENERATED ALWAYS AS (id * 2) STORED);
INSERT INTO "All Types" (id, small, big, amount, ratio, single, name, code, ch, ok, f, born, seen, seen_tz, at, span,
    data, b, doc, docb, tags, nums, u, ip, m, "Mixed ""Q"", col") VALUES
  (1, -32768, 9223372036854775807, 12345678901234567890.0100, 0.1, 1.5, 'it''s, "quoted"', 'a,b', 'x', true, false,
   '2024-02-29', '1999-12-31 23:59:59.123456', '2000-01-01 00:00:00+05', '23:59:59', '1 year 2 days 03:04:05',
   '\x00ff275c22', '\x0a0d', '{"a": "b\"c", "n": 1.50}', '{"a": [1, 2]}', '{"x,y", "z\"q", NULL}', '{1,2,3}',
   'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '192.168.0.1/24', 'it''s bad', 'plain'),
  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, 0, -9223372036854775808, 0, -0.0, 'Infinity', '', '', '', false, true, '0001-01-01', 'infinity',
   '-infinity', '00:00', '-1 mon', '\x', '\x', '[]', '{}', '{}', '{}', '00000000-0000-0000-0000-000000000000', '::1',
   'ok', E'line\nbreak\r\ncr\rend'),
  (4, 1, 1, 'NaN', 'NaN', '-Infinity', E'\\.', '"', 'é😀', true, NULL, '2024-01-01', '2024-01-01 10:00', NULL, NULL,
   NULL, '\x5c2c', NULL, 'null', '"text"', '{""}', '{NULL}', NULL, NULL, NULL, E'tab\there, "q" \\ back'),
  (5, 7, 7, 1e-4, 1e300, 3.4e38, 'NULL', 'N', NULL, false, false, '1970-01-01', '1970-01-01', '1970-01-01', NULL,
   NULL, NULL, NULL, '{"k": null}', 'true', '{"a b"}', '{-1}', NULL, NULL, NULL, '\N');
CREATE TABLE plain AS SELECT id, big, amount, ratio, single, name, ch, seen_tz, span, docb, tags, u, ip, m,
  "Mixed ""Q"", col" FROM "All Types";
CREATE TABLE empty (id int, ok boolean);
CREATE VIEW named AS SELECT id, name, ok, data FROM "All Types" WHERE id < 4;
)SQL";

}  // namespace

// The server's own CSV (COPY … TO STDOUT) is the file the service's own writer makes, byte for byte, for a
// table of every common type: whole (a table with booleans and bytes, and one of values sent as they are
// stored), chosen columns (floating-point ones included), a view, an empty table. Repeated columns keep the
// service's writer.
TEST_F(PostgresTransfer, ServerCsvIsTheFileTheServicesWriterMakes) {
  pg_.psql(kTypesFixture);
  Service own_writer(std::map<std::string, std::string>{{"ZORVA_EXPORT_SERVER_CSV", "0"}});
  struct Case {
    const char* table;
    std::vector<std::string> columns;
    bool by_server;
  };
  const Case cases[] = {
      {"All Types", {}, true},
      {"All Types",
       {"Mixed \"Q\", col", "id", "ok", "f", "data", "b", "name", "amount", "seen_tz", "docb", "tags", "u"},
       true},
      {"All Types", {"name", "Mixed \"Q\", col", "code", "tags", "seen_tz", "amount", "doc", "twice"}, true},
      {"All Types", {"id", "ratio", "single"}, true},
      {"All Types", {"id", "id"}, false},
      {"plain", {}, true},
      {"named", {}, true},
      {"empty", {}, true},
  };
  for (const Case& c : cases) {
    std::string label = c.table;
    for (const auto& column : c.columns) label += " " + column;
    SCOPED_TRACE(label);
    auto [job, text] = export_csv(service_, pg_.profile(), c.table, c.columns);
    auto [reference_job, reference] = export_csv(own_writer, pg_.profile(), c.table, c.columns);
    ASSERT_EQ(reference_job["status"], "completed") << reference_job.dump();
    ASSERT_EQ(job["status"], "completed") << job.dump();
    EXPECT_EQ(written_by_server(job), c.by_server) << joined_lines(job["logs"]);
    EXPECT_FALSE(written_by_server(reference_job));
    EXPECT_EQ(text, reference);
    EXPECT_EQ(job["currentRows"], reference_job["currentRows"]);
    EXPECT_EQ(job["totalRows"], reference_job["totalRows"]);
  }
  // A few fields read plainly: the header, booleans as 1 and 0, bytes as 0x and upper-case hex, NULL empty.
  auto [job, text] = export_csv(service_, pg_.profile(), "named");
  EXPECT_EQ(text,
            "\"id\",\"name\",\"ok\",\"data\"\r\n"
            "\"1\",\"it's, \"\"quoted\"\"\",\"1\",\"0x00FF275C22\"\r\n"
            "\"2\",,,\r\n"
            "\"3\",\"\",\"0\",\"0x\"\r\n");
}

// A stop while the server copies, and a connection the server drops meanwhile: the job ends (stopped,
// or failed with a clear message), its temporary file is gone and the server statement has ended. The
// copy is held at a row by a lock the test keeps, so the statement cannot end on its own meanwhile.
TEST_F(PostgresTransfer, StopOrLostConnectionMidCopyEndsTheStatementAndRemovesTheFile) {
  pg_.psql(R"SQL(
CREATE SCHEMA xfer_src; SET search_path TO xfer_src;
CREATE TABLE big (id int, body text);
INSERT INTO big SELECT g, repeat('x', 200) FROM generate_series(1, 20000) g;
CREATE FUNCTION gate(g int) RETURNS int LANGUAGE plpgsql VOLATILE AS $$
BEGIN
  IF g = 15000 AND current_query() LIKE 'COPY%' THEN
    PERFORM pg_advisory_lock_shared(7707);
    PERFORM pg_advisory_unlock_shared(7707);
  END IF;
  RETURN g;
END $$;
CREATE VIEW gated AS SELECT gate(id) AS id, body FROM big;
)SQL");
  const std::string port = std::to_string(pg_.port);
  const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
  const char* values[] = {pg_.host.c_str(),     port.c_str(),         pg_.user.c_str(),
                          pg_.password.c_str(), pg_.database.c_str(), nullptr};
  std::unique_ptr<PGconn, decltype(&PQfinish)> holder(PQconnectdbParams(keys, values, 0), &PQfinish);
  ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
  auto one = [&](const std::string& sql) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(holder.get(), sql.c_str()), &PQclear);
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(holder.get());
    return PQntuples(r.get()) ? std::string(PQgetvalue(r.get(), 0, 0)) : std::string();
  };
  const std::string copying =
      "SELECT pid FROM pg_stat_activity WHERE state = 'active' AND query LIKE 'COPY (SELECT%gated%'";

  struct Case {
    const char* how;
    const char* status;
    const char* error;  // part of the job's error
  };
  const Case cases[] = {
      {"stop", "stopped", ""},
      {"terminate", "failed", "connection to the server was lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir spool;
    Service service(std::map<std::string, std::string>{{"TMPDIR", spool.path().string()}});
    one("SELECT pg_advisory_lock(7707)");
    Json start =
        service
            .post("/api/jobs/export",
                  {{"connection", pg_.profile()}, {"database", "xfer_src"}, {"table", "gated"}, {"format", "csv"}})
            .json();
    ASSERT_TRUE(start.contains("jobId")) << start.dump();
    const std::string id = start["jobId"];
    // Until the copy waits at the gate (bounded, so a copy that never starts fails instead of hanging).
    std::string pid;
    for (int i = 0; i < 600 && pid.empty(); ++i) {
      pid = one(copying + " AND wait_event_type = 'Lock'");
      if (pid.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(pid.empty()) << service.get("/api/jobs/" + id).json().dump();
    EXPECT_EQ(spooled_files(spool.path()).size(), 1u);

    if (std::string(c.how) == "stop")
      service.post("/api/jobs/" + id + "/stop", Json::object());
    else
      one("SELECT pg_terminate_backend(" + pid + ")::text");
    Json ended = follow_job(service, start);
    EXPECT_EQ(ended["status"], c.status) << ended.dump();
    EXPECT_NE(ended.value("error", "").find(c.error), std::string::npos) << ended.dump();
    // Still behind the lock, the statement could only have ended by the service's doing.
    EXPECT_EQ(one(copying), "");
    EXPECT_EQ(spooled_files(spool.path()), std::vector<std::string>{});
    one("SELECT pg_advisory_unlock(7707)::text");

    // The service goes on: the next export on that server holds every row.
    auto [job, text] = export_csv(service, pg_.profile(), "big");
    ASSERT_EQ(job["status"], "completed") << job.dump();
    EXPECT_TRUE(written_by_server(job));
    EXPECT_EQ(job["currentRows"], 20000);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20001);
  }
}
