// Background jobs: the registry's pause/stop rules, and table exports through the real service.
#include "jobs/job_registry.h"
#include "jobs/table_writers.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zorva;
using namespace zorva::test;
using namespace std::chrono_literals;

namespace {

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 20s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

Json follow(Service& service, const std::string& id) {
  Json job;
  wait_until([&] {
    job = service.get("/api/jobs/" + id).json()["job"];
    return job.value("status", "") != "running";
  });
  return job;
}

}  // namespace

TEST(JobRegistry, PauseHoldsTheWorkerAndStopEndsItAsStopped) {
  JobRegistry registry;
  std::atomic<int> steps{0};
  auto job = registry.start("test", [&](Job& j) {
    for (;;) {
      j.checkpoint();
      ++steps;
      std::this_thread::sleep_for(1ms);
    }
  });
  ASSERT_TRUE(wait_until([&] { return steps > 3; }));
  job->pause();
  ASSERT_TRUE(wait_until([&] { return job->snapshot()["isPaused"] == true; }));
  int before = steps;
  std::this_thread::sleep_for(50ms);
  EXPECT_LE(steps - before, 1);  // at most the step that was running when the pause came
  job->request_stop();
  ASSERT_TRUE(wait_until([&] { return job->finished(); }));
  EXPECT_EQ(job->snapshot()["status"], "stopped");
  EXPECT_EQ(registry.find(job->id()), job) << "a finished job stays readable";
}

TEST(JobRegistry, AFailureCarriesItsMessageAndIdsAreUrlSafe) {
  JobRegistry registry;
  auto job = registry.start("test", [](Job&) { throw std::runtime_error("disk full"); });
  ASSERT_TRUE(wait_until([&] { return job->finished(); }));
  Json status = job->snapshot();
  EXPECT_EQ(status["status"], "failed");
  EXPECT_EQ(status["error"], "disk full");
  EXPECT_EQ(job->id().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
            std::string::npos);
  EXPECT_EQ(registry.find("no-such-job"), nullptr);
}

TEST(TableWriters, CsvQuotesHeadersAndValuesAndLeavesNullEmpty) {
  exporting::CsvWriter csv({"id", "a,b", "say \"hi\""});
  csv.add_row({{"1", true}, {"x\"y", false}, {std::nullopt, false}});
  EXPECT_EQ(csv.text(), "\"id\",\"a,b\",\"say \"\"hi\"\"\"\r\n\"1\",\"x\"\"y\",\r\n");
  EXPECT_EQ(exporting::column_letters(0), "A");
  EXPECT_EQ(exporting::column_letters(25), "Z");
  EXPECT_EQ(exporting::column_letters(26), "AA");
  EXPECT_EQ(exporting::column_letters(701), "ZZ");
  EXPECT_EQ(exporting::valid_utf8_xml_text(std::string("a\x01\xff"
                                                       "b\xc3\xa9",
                                                       6)),
            "ab\xc3\xa9");
}

class ExportJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ =
        make_sqlite_file(dir_.path(), "shop.db",
                         "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, note TEXT, big INTEGER, data BLOB);"
                         "INSERT INTO people VALUES (1, 'O''Brien', 'C:\\dir\\', 9007199254740993, x'00FF');"
                         "INSERT INTO people VALUES (2, 'é😀', NULL, -1, NULL);"
                         "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)"
                         " INSERT INTO people (id, name) SELECT i, 'row ' || i FROM n;");
    profile_ = {{"type", "sqlite"}, {"filePath", file_.string()}, {"name", "shop"}};
  }

  Json start(const std::string& format, Json columns = nullptr) {
    Json body = {{"connection", profile_}, {"database", "main"}, {"table", "people"}, {"format", format}};
    if (!columns.is_null()) body["columns"] = columns;
    return service_.post("/api/jobs/export", body).json();
  }

  TempDir dir_;
  std::filesystem::path file_;
  Json profile_;
  Service service_;
};

TEST_F(ExportJobs, CsvOfAWholeTableReadsBackExactly) {
  Json started = start("csv");
  ASSERT_TRUE(started["success"].get<bool>()) << started.dump();
  Json job = follow(service_, started["jobId"]);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["currentRows"], 12000);
  EXPECT_EQ(job["percent"], 100);
  EXPECT_EQ(job["result"]["filename"], "people_export.csv");
  EXPECT_EQ(job["result"]["contentType"], "text/csv");
  std::string csv = base64_decode(job["result"]["base64"]);
  std::string head =
      "\"id\",\"name\",\"note\",\"big\",\"data\"\r\n"
      "\"1\",\"O'Brien\",\"C:\\dir\\\",\"9007199254740993\",\"0x00FF\"\r\n"
      "\"2\",\"\xC3\xA9\xF0\x9F\x98\x80\",,\"-1\",\r\n";
  EXPECT_EQ(csv.substr(0, head.size()), head);
  EXPECT_NE(csv.find("\"12000\",\"row 12000\",,,\r\n"), std::string::npos);
}

TEST_F(ExportJobs, ChosenColumnsJsonAndXlsx) {
  Json job = follow(service_, start("json", Json::array({"name", "id"}))["jobId"]);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  Json rows = Json::parse(base64_decode(job["result"]["base64"]));
  ASSERT_EQ(rows.size(), 12000u);
  EXPECT_EQ(rows[0].dump(), R"({"name":"O'Brien","id":1})");

  job = follow(service_, start("xlsx")["jobId"]);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  std::string xlsx = base64_decode(job["result"]["base64"]);
  EXPECT_EQ(xlsx.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(job["result"]["filename"], "people_export.xlsx");
}

TEST_F(ExportJobs, BadRequestsFailBeforeAnyJobStarts) {
  Json r = start("pdf");
  EXPECT_FALSE(r["success"].get<bool>());
  EXPECT_NE(r["error"].get<std::string>().find("Unsupported export format"), std::string::npos);
  r = service_.post("/api/jobs/export", {{"connection", profile_}, {"format", "csv"}}).json();
  EXPECT_FALSE(r["success"].get<bool>());
  auto missing = service_.get("/api/jobs/job_doesnotexist");
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.json()["success"].get<bool>());
}

TEST_F(ExportJobs, AMissingTableFailsTheJobWithTheEnginesMessage) {
  Json body = {{"connection", profile_}, {"database", "main"}, {"table", "nope"}, {"format", "csv"}};
  Json job = follow(service_, service_.post("/api/jobs/export", body).json()["jobId"]);
  EXPECT_EQ(job["status"], "failed");
  EXPECT_NE(job["error"].get<std::string>().find("nope"), std::string::npos) << job.dump();
}

TEST(ExportJobsMariaDb, CsvOfATableWithAwkwardValues) {
  MariaDb db = test_mariadb();
  if (!db.available()) GTEST_SKIP() << "no MariaDB started by the test script";
  Service service;
  Json profile = db.profile();
  std::string schema = "zorva_export_" + std::to_string(free_port());
  ASSERT_TRUE(service.query(profile, "CREATE DATABASE `" + schema + "`")["success"].get<bool>());
  Json made =
      service.query(profile, "CREATE TABLE `" + schema +
                                 "`.t (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(30,2));"
                                 "INSERT INTO `" +
                                 schema + "`.t VALUES (1, 'O\\'Brien \\\\', 12345678901234567890.55), (2, NULL, 1.5);");
  ASSERT_TRUE(made["success"].get<bool>()) << made.dump();
  Json started =
      service
          .post("/api/jobs/export", {{"connection", profile}, {"database", schema}, {"table", "t"}, {"format", "csv"}})
          .json();
  Json job = follow(service, started["jobId"]);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(base64_decode(job["result"]["base64"]),
            "\"id\",\"name\",\"amount\"\r\n\"1\",\"O'Brien \\\",\"12345678901234567890.55\"\r\n\"2\",,\"1.50\"\r\n")
      << "decimals keep their scale, as the engine writes them";
  service.query(profile, "DROP DATABASE `" + schema + "`");
}

TEST(ExportJobsPostgres, CsvOfATableWithAwkwardValues) {
  Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL started by the test script";
  Service service;
  Json profile = pg.profile();
  std::string schema = "zorva_export_" + std::to_string(free_port());
  ASSERT_TRUE(service.query(profile, "CREATE DATABASE `" + schema + "`")["success"].get<bool>());
  Json made = service.query(
      profile,
      "CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(40), amount NUMERIC(30,2), big BIGINT, raw BYTEA, ok BOOLEAN);"
      "INSERT INTO t VALUES (1, 'O''Brien \\', 12345678901234567890.55, 9223372036854775807, '\\x00ff', true),"
      " (2, NULL, 1.5, -1, NULL, false);"
      "INSERT INTO t SELECT g, 'row ' || g, g, g, NULL, NULL FROM generate_series(3, 12000) g;",
      schema);
  ASSERT_TRUE(made["success"].get<bool>()) << made.dump();
  Json started =
      service
          .post("/api/jobs/export", {{"connection", profile}, {"database", schema}, {"table", "t"}, {"format", "csv"}})
          .json();
  Json job = follow(service, started["jobId"]);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  const std::string csv = base64_decode(job["result"]["base64"]);
  EXPECT_EQ(csv.substr(0, csv.find("\"3\"")),
            "\"id\",\"name\",\"amount\",\"big\",\"raw\",\"ok\"\r\n"
            "\"1\",\"O'Brien \\\",\"12345678901234567890.55\",\"9223372036854775807\",\"0x00FF\",\"1\"\r\n"
            "\"2\",,\"1.50\",\"-1\",,\"0\"\r\n");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 12001);
  EXPECT_NE(csv.find("\"12000\",\"row 12000\""), std::string::npos);
  service.query(profile, "DROP DATABASE `" + schema + "`");
}
