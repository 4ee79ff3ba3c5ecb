// The /query reply as the page receives it: awkward values byte for byte on every engine, and results
// larger than the result limit cut there, saying so, with the session still usable afterwards.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

using namespace zorva;
using namespace zorva::test;

namespace {

// The raw reply text of one /query call.
HttpResult raw_query(Service& service, const Json& connection, const std::string& sql,
                     const std::string& database = "") {
  Json body = {{"connection", connection}, {"sql", sql}};
  if (!database.empty()) body["database"] = database;
  return service.post("/api/query", body);
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every engine's reply to one statement carries the row text once, exactly, at the top level, after
// the fields (the page draws the first rows with their columns' types before the rest have come); its
// `results` stays empty.
void expect_rows_text(const HttpResult& reply, const std::string& rows_text) {
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(occurrences(reply.body, "\"rows\":" + rows_text + ","), 1u) << reply.body;
  EXPECT_EQ(occurrences(reply.body, "\"rows\":"), 1u) << reply.body;
  EXPECT_LT(reply.body.find("\"fields\":["), reply.body.find("\"rows\":")) << reply.body;
  EXPECT_TRUE(Json::accept(reply.body)) << reply.body;
  EXPECT_EQ(reply.json()["results"], Json::array());
}

TEST(QueryReply, SqliteValuesByteForByte) {
  TempDir dir;
  const auto file = make_sqlite_file(dir.path(), "odd.sqlite", R"SQL(
CREATE TABLE odd (id INTEGER, t TEXT, b BLOB, r REAL);
INSERT INTO odd VALUES
  (1, 'say "hi" \ back', NULL, 1.5),
  (9007199254740993, char(10, 9, 1, 31) || 'x', x'00FF10', 2.25),
  (-9007199254740991, CAST(x'610062' AS TEXT), x'', 1e300),
  (NULL, '😀 é', NULL, 0.1),
  (5, CAST(x'41FF42F8808043' AS TEXT), NULL, NULL);
)SQL");
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  const Json profile = {{"type", "sqlite"}, {"filePath", file.string()}, {"database", "main"}};
  const HttpResult reply = raw_query(service, profile, "SELECT * FROM odd", "main");
  expect_rows_text(reply,
                   "["
                   "{\"id\":1,\"t\":\"say \\\"hi\\\" \\\\ back\",\"b\":null,\"r\":1.5},"
                   "{\"id\":\"9007199254740993\",\"t\":\"\\n\\t\\u0001\\u001fx\",\"b\":\"0x00FF10\",\"r\":2.25},"
                   "{\"id\":-9007199254740991,\"t\":\"a\\u0000b\",\"b\":\"0x\",\"r\":1e+300},"
                   "{\"id\":null,\"t\":\"😀 é\",\"b\":null,\"r\":0.1},"
                   // bytes that are not UTF-8 (a lone 0xFF, a five-byte lead) each become U+FFFD
                   "{\"id\":5,\"t\":\"A\xEF\xBF\xBD"
                   "B\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                   "C\",\"b\":null,\"r\":null}"
                   "]");
}

TEST(QueryReply, MariaDbValuesByteForByte) {
  const MariaDb db = test_mariadb();
  if (!db.available()) GTEST_SKIP() << "no MariaDB server (ZORVA_TEST_MYSQL_PORT unset)";
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  const HttpResult reply = raw_query(
      service, db.profile(),
      "SELECT 18446744073709551615 AS big, CAST(-12 AS SIGNED) AS neg, CAST('0012.50' AS DECIMAL(10,2)) AS dec1, "
      "CAST('12345678901234567890.12' AS DECIMAL(30,2)) AS dec2, CAST('-0.00' AS DECIMAL(5,2)) AS dec3, "
      "CAST(1.5 AS DECIMAL(20,6)) AS dec4, CAST(1.5 AS DOUBLE) AS dbl, X'00FF' AS bin, 'q\"\\\\\\n' AS txt, "
      "CAST(NULL AS CHAR) AS nothing, "
      "CONCAT('a', CHAR(0 USING utf8mb4), '😀') AS nul");
  expect_rows_text(
      reply,
      // DECIMAL keeps its scale: the server's own text, as PostgreSQL's numeric.
      "[{\"big\":\"18446744073709551615\",\"neg\":-12,\"dec1\":\"12.50\",\"dec2\":\"12345678901234567890.12\","
      "\"dec3\":\"0.00\",\"dec4\":\"1.500000\",\"dbl\":1.5,\"bin\":\"0x00FF\",\"txt\":\"q\\\"\\\\\\n\","
      "\"nothing\":null,\"nul\":\"a\\u0000😀\"}]");
}

TEST(QueryReply, PostgresValuesByteForByte) {
  const Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL server (ZORVA_TEST_PG_PORT unset)";
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  const HttpResult reply =
      raw_query(service, pg.profile(),
                "SELECT 9223372036854775807::bigint AS big, -12 AS neg, '0012.50'::numeric AS dec1, "
                "'12345678901234567890.12'::numeric AS dec2, 0.10::numeric(5,2) AS dec3, 1e-20::numeric AS tiny, "
                "'NaN'::numeric AS dec_nan, 'NaN'::float8 AS nan, '-Infinity'::float8 AS inf, "
                "0.1::float8 AS dbl, "
                "'\\x00ff'::bytea AS bin, concat('q\"', chr(92), chr(10), chr(1), '😀') AS txt, NULL::text AS nothing, "
                "true AS yes");
  expect_rows_text(
      reply,
      // numeric keeps its scale: the server's own text, never a JSON number.
      "[{\"big\":\"9223372036854775807\",\"neg\":-12,\"dec1\":\"12.50\",\"dec2\":\"12345678901234567890.12\","
      "\"dec3\":\"0.10\",\"tiny\":\"0.00000000000000000001\",\"dec_nan\":\"NaN\","
      "\"nan\":\"NaN\",\"inf\":\"-Infinity\",\"dbl\":0.1,\"bin\":\"0x00FF\",\"txt\":\"q\\\"\\\\\\n\\u0001😀\","
      "\"nothing\":null,\"yes\":true}]");
}

// A reply of more than a megabyte goes out in many socket writes and its row text in several pieces: the
// page receives every byte once, in order, with the length the head announced.
TEST(QueryReply, LargeReplyArrivesWholeAndInOrder) {
  TempDir dir;
  const auto file = make_sqlite_file(dir.path(), "large.sqlite",
                                     "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n REAL);"
                                     "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 20000) "
                                     "INSERT INTO t SELECT i, printf('row %05d \"é😀\" ', i) || hex(randomblob(8)), "
                                     "i / 8.0 FROM s;");
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  const Json profile = {{"type", "sqlite"}, {"filePath", file.string()}, {"database", "main"}};
  const HttpResult reply = raw_query(service, profile, "SELECT * FROM t ORDER BY id", "main");
  ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 300);
  EXPECT_GT(reply.body.size(), 1024u * 1024u);
  EXPECT_EQ(reply.headers.at("content-length"), std::to_string(reply.body.size()));
  const Json json = reply.json();
  ASSERT_EQ(json["rows"].size(), 20000u);
  EXPECT_EQ(json["results"], Json::array());
  const auto values = sqlite_rows(file, "SELECT v FROM t ORDER BY id");
  for (size_t i = 0; i < 20000; ++i) {
    const Json& row = json["rows"][i];
    ASSERT_EQ(row["id"], i + 1);
    ASSERT_EQ(row["v"], values[i][0]);
    ASSERT_EQ(row["n"], (i + 1) / 8.0);
  }
  // The row text sits in the body once.
  const std::string last_row = "{\"id\":20000,\"v\":" + Json(values.back()[0]).dump() + ",\"n\":2500}]";
  EXPECT_EQ(occurrences(reply.body, last_row), 1u) << last_row;
}

namespace {
// The service's proportional set size in KiB.
long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  return -1;
}
}  // namespace

// The memory that large replies took goes back to the system once they are sent: three replies of
// about 10 MB each leave the service within a few MiB of where it started (the engine's own page cache
// stays), where it used to keep 15 MiB or more of them.
TEST(QueryReply, MemoryOfLargeRepliesGoesBackOnceTheyAreSent) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer keeps freed memory in its quarantine";
  TempDir dir;
  const auto file = make_sqlite_file(dir.path(), "large.sqlite",
                                     "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT);"
                                     "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 100000) "
                                     "INSERT INTO t SELECT i, 'customer ' || i, 'note for row ' || i FROM s;");
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  const long fresh = pss_kib(service.pid());
  ASSERT_GT(fresh, 0);
  const Json profile = {{"type", "sqlite"}, {"filePath", file.string()}, {"database", "main"}};
  for (int i = 0; i < 3; ++i) {
    const HttpResult reply = raw_query(service, profile, "SELECT * FROM t ORDER BY id", "main");
    ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 300);
    ASSERT_GT(reply.body.size(), 5u * 1024 * 1024);
  }
  // Each call came on a connection of its own, and its thread hands the memory back as the connection
  // ends, after the reply has reached the client: wait for the last one to get there.
  long now = pss_kib(service.pid());
  for (int i = 0; i < 300 && now - fresh > 8 * 1024; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    now = pss_kib(service.pid());
  }
  EXPECT_LE(now - fresh, 8 * 1024) << "fresh " << fresh << " KiB, after the replies " << now << " KiB";
}

// A service whose result limit is 5 rows (and, in a second one, 120 bytes of row text).
class QueryLimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rows_ =
        new Service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}, {"ZORVA_QUERY_MAX_ROWS", "5"}});
    bytes_ = new Service(
        std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}, {"ZORVA_QUERY_MAX_BYTES", "120"}});
  }
  static void TearDownTestSuite() {
    delete rows_;
    delete bytes_;
    rows_ = bytes_ = nullptr;
  }
  static Service* rows_;
  static Service* bytes_;
};
Service* QueryLimit::rows_ = nullptr;
Service* QueryLimit::bytes_ = nullptr;

void expect_cut(const Json& reply, size_t rows, size_t first_id) {
  ASSERT_TRUE(reply["success"]) << reply.dump();
  EXPECT_EQ(reply["rows"].size(), rows);
  EXPECT_EQ(reply["rows"][0]["id"], first_id);
  EXPECT_EQ(reply["totalRows"], rows);
  EXPECT_EQ(reply["truncated"], true);
}

TEST_F(QueryLimit, SqliteResultOverTheLimitIsCutAndSaysSo) {
  TempDir dir;
  const auto file = make_sqlite_file(dir.path(), "n.sqlite",
                                     "CREATE TABLE n (id INTEGER PRIMARY KEY, v INTEGER);"
                                     "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 12) "
                                     "INSERT INTO n SELECT i, 0 FROM s;");
  const Json profile = {{"type", "sqlite"}, {"filePath", file.string()}, {"database", "main"}};
  expect_cut(rows_->query(profile, "SELECT * FROM n", "main"), 5, 1);

  // A result at the limit is whole; a script says which of its results was cut.
  const Json script = rows_->query(profile, "SELECT * FROM n LIMIT 5; SELECT * FROM n WHERE id > 2", "main");
  ASSERT_TRUE(script["success"]) << script.dump();
  EXPECT_FALSE(script.contains("truncated"));
  EXPECT_FALSE(script.contains("rows")) << "a script's rows travel in `results` only";
  EXPECT_FALSE(script["results"][0].contains("truncated"));
  EXPECT_EQ(script["results"][1]["truncated"], true);
  EXPECT_EQ(script["results"][1]["rows"].size(), 5u);
  EXPECT_EQ(script["results"][1]["rows"][0]["id"], 3);
  EXPECT_EQ(script["summary"]["statements"][1]["message"], "5 row(s) returned (cut at the result limit)");

  // A writing statement whose returned rows are cut still changes every row.
  const Json update = rows_->query(profile, "UPDATE n SET v = v + 1 RETURNING id", "main");
  ASSERT_TRUE(update["success"]) << update.dump();
  EXPECT_EQ(update["rows"].size(), 5u);
  EXPECT_EQ(sqlite_rows(file, "SELECT count(*) FROM n WHERE v = 1"), (std::vector<std::vector<std::string>>{{"12"}}));

  // The byte limit: rows of about 17 bytes, cut once 120 bytes are written (the row crossing it stays).
  const Json by_bytes = bytes_->query(profile, "SELECT * FROM n", "main");
  expect_cut(by_bytes, 8, 1);
}

TEST_F(QueryLimit, MariaDbResultOverTheLimitIsCutAndTheSessionGoesOn) {
  const MariaDb db = test_mariadb();
  if (!db.available()) GTEST_SKIP() << "no MariaDB server (ZORVA_TEST_MYSQL_PORT unset)";
  const std::string schema = "zq_" + std::to_string(std::random_device{}() % 1000000);
  ASSERT_TRUE(rows_->query(db.profile(), "CREATE DATABASE `" + schema + "`")["success"]);
  ASSERT_TRUE(rows_->query(db.profile(),
                           "CREATE TABLE n (id INT PRIMARY KEY); INSERT INTO n SELECT seq FROM seq_1_to_5000",
                           schema)["success"]);
  for (int round = 0; round < 3; ++round) {  // the cached session reads on after a cut result
    expect_cut(rows_->query(db.profile(), "SELECT * FROM n ORDER BY id", schema), 5, 1);
    const Json after = rows_->query(db.profile(), "SELECT COUNT(*) AS c FROM n", schema);
    ASSERT_TRUE(after["success"]) << after.dump();
    EXPECT_EQ(after["rows"][0]["c"], 5000);
  }
  const Json script = rows_->query(db.profile(), "SELECT * FROM n ORDER BY id DESC; SELECT 1 AS one", schema);
  ASSERT_TRUE(script["success"]) << script.dump();
  EXPECT_EQ(script["results"][0]["rows"][0]["id"], 5000);
  EXPECT_EQ(script["results"][1]["rows"][0]["one"], 1);
  rows_->query(db.profile(), "DROP DATABASE `" + schema + "`");
}

TEST_F(QueryLimit, PostgresResultOverTheLimitIsCut) {
  const Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL server (ZORVA_TEST_PG_PORT unset)";
  expect_cut(rows_->query(pg.profile(), "SELECT g AS id FROM generate_series(1, 5000) g"), 5, 1);
  const Json after = rows_->query(pg.profile(), "SELECT 2 AS two");
  ASSERT_TRUE(after["success"]) << after.dump();
  EXPECT_FALSE(after.contains("truncated"));
}

// PostgreSQL rows are written as the server sends them: an error after some rows still fails the call
// whole, a type named by a catalogue query is looked up once the rows are read, COPY to or from the
// client is refused without leaving the session stuck, and a cut result does not abort the transaction
// it ran in.
TEST_F(QueryLimit, PostgresRowsReadAsTheyArrive) {
  const Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL server (ZORVA_TEST_PG_PORT unset)";
  const std::string schema = "zq_" + std::to_string(std::random_device{}() % 1000000);
  pg.psql("CREATE SCHEMA " + schema + "; CREATE TYPE " + schema + ".mood AS ENUM ('calm', 'busy'); CREATE TABLE " +
          schema + ".n (id INT PRIMARY KEY, m " + schema + ".mood); INSERT INTO " + schema +
          ".n SELECT g, 'calm' FROM generate_series(1, 3000) g");
  auto still_answers = [&] {
    const Json after = rows_->query(pg.profile(), "SELECT count(*) AS c FROM n", schema);
    ASSERT_TRUE(after["success"]) << after.dump();
    EXPECT_EQ(after["rows"][0]["c"], 3000);
  };
  struct Failing {
    const char* sql;
    const char* message;
  };
  for (const Failing& c : std::initializer_list<Failing>{
           {"SELECT id, CASE WHEN id = 2000 THEN 1 / 0 ELSE id END AS v FROM n ORDER BY id", "division by zero"},
           {"COPY n TO STDOUT", "COPY"},
           {"COPY n FROM STDIN", "COPY"}}) {
    const Json reply = rows_->query(pg.profile(), c.sql, schema);
    EXPECT_FALSE(reply["success"]) << c.sql << ": " << reply.dump();
    EXPECT_NE(reply.value("error", "").find(c.message), std::string::npos) << c.sql << ": " << reply.dump();
    EXPECT_FALSE(reply.contains("rows") && !reply["rows"].empty()) << c.sql << ": " << reply.dump();
    still_answers();
  }

  const Json typed = rows_->query(pg.profile(), "SELECT id, m FROM n ORDER BY id LIMIT 2", schema);
  ASSERT_TRUE(typed["success"]) << typed.dump();
  EXPECT_EQ(typed["rows"], Json::parse(R"([{"id":1,"m":"calm"},{"id":2,"m":"calm"}])"));
  EXPECT_EQ(typed["fields"][1]["columnType"], "MOOD") << typed.dump();

  const Json script = rows_->query(
      pg.profile(), "BEGIN; INSERT INTO n VALUES (5001, 'busy'); SELECT * FROM n ORDER BY id; COMMIT", schema);
  ASSERT_TRUE(script["success"]) << script.dump();
  EXPECT_EQ(script["results"][2]["truncated"], true);
  EXPECT_EQ(pg.psql("SELECT m FROM " + schema + ".n WHERE id = 5001"),
            (std::vector<std::vector<std::string>>{{"busy"}}));
  pg.psql("DROP SCHEMA " + schema + " CASCADE");
}

}  // namespace
