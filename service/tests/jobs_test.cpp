// Background jobs: the registry's pause/stop rules, and table exports through the real service.
#include "jobs/import_readers.h"
#include "jobs/job_registry.h"
#include "jobs/table_writers.h"
#include "support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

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

TEST(JobRegistry, AJobOutOfMemoryFailsAloneAndSaysSo) {
  JobRegistry registry;
  auto job = registry.start("import", [](Job&) {
    std::vector<std::string> held(1000, std::string(1000, 'x'));
    throw std::bad_alloc();
  });
  ASSERT_TRUE(wait_until([&] { return job->finished(); }));
  Json status = job->snapshot();
  EXPECT_EQ(status["status"], "failed");
  EXPECT_EQ(status["error"], "The job ran out of memory and was ended");
  // The registry goes on with the next job.
  auto next = registry.start("test", [](Job&) {});
  ASSERT_TRUE(wait_until([&] { return next->finished(); }));
  EXPECT_EQ(next->snapshot()["status"], "completed");
}

// A finished job's file goes its hold after its first download, with no further call to the registry: its
// temporary file leaves the disk by itself, and a later download finds nothing.
TEST(JobRegistry, AResultGoesItsHoldAfterTheFirstDownloadUnasked) {
  JobRegistry registry(std::chrono::minutes(30), 300ms);
  std::string path;
  auto job = registry.start("export", [&](Job& j) {
    NewTempFile out = create_temp_file("zorva-job-test-");
    EXPECT_EQ(::write(out.fd, "a,b\n", 4), 4);
    ::close(out.fd);
    path = out.file->path();
    j.complete(JobFile{"t.csv", "text/csv", "", out.file});
  });
  ASSERT_TRUE(wait_until([&] { return job->finished(); }));
  ASSERT_TRUE(std::filesystem::exists(path));
  {
    const std::optional<JobFile> first = job->take_download();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->spooled->read_all(), "a,b\n");
  }
  EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(path); }))
      << "the result's temporary file is still on disk: " << path;
  EXPECT_FALSE(job->take_download().has_value());
  EXPECT_EQ(registry.find(job->id()), job) << "the job itself stays readable";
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
  std::string csv = job_file(service_, job);
  std::string head =
      "\"id\",\"name\",\"note\",\"big\",\"data\"\r\n"
      "\"1\",\"O'Brien\",\"C:\\dir\\\",\"9007199254740993\",\"0x00FF\"\r\n"
      "\"2\",\"\xC3\xA9\xF0\x9F\x98\x80\",,\"-1\",\r\n";
  EXPECT_EQ(csv.substr(0, head.size()), head);
  EXPECT_NE(csv.find("\"12000\",\"row 12000\",,,\r\n"), std::string::npos);
  EXPECT_FALSE(job["result"].contains("base64")) << "the status names the file, it does not carry it";
  EXPECT_EQ(job["result"]["size"], static_cast<std::int64_t>(csv.size()));

  // A plain link carries a ticket made for it, never the token; without either the download is refused.
  const std::string link = job["result"]["download"].get<std::string>();
  const std::string ticket =
      http_request(service_.port(), "POST", "/api/tickets", dump_json(Json{{"target", link}})).json()["ticket"];
  EXPECT_EQ(http_request(service_.port(), "GET", link + "?token=" + test_token(), "", {{"Authorization", ""}}).status,
            401);
  auto by_link = http_request(service_.port(), "GET", link + "?ticket=" + ticket, "", {{"Authorization", ""}});
  EXPECT_EQ(by_link.status, 200);
  EXPECT_EQ(by_link.body, csv);
  EXPECT_NE(by_link.headers["content-disposition"].find("people_export.csv"), std::string::npos);
  EXPECT_EQ(http_request(service_.port(), "GET", link, "", {{"Authorization", ""}}).status, 401);
  EXPECT_EQ(service_.get("/api/jobs/job_nothere/download").status, 404);
}

TEST_F(ExportJobs, ChosenColumnsJsonAndXlsx) {
  Json job = follow(service_, start("json", Json::array({"name", "id"}))["jobId"]);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  Json rows = Json::parse(job_file(service_, job));
  ASSERT_EQ(rows.size(), 12000u);
  EXPECT_EQ(rows[0].dump(), R"({"name":"O'Brien","id":1})");
  EXPECT_EQ(rows[11999].dump(), R"({"name":"row 12000","id":12000})");

  // A name that is not a column is refused, whatever it holds.
  for (const char* bad : {"nope", "id\" FROM people; --"}) {
    job = follow(service_, start("csv", Json::array({"id", bad}))["jobId"]);
    EXPECT_EQ(job["status"], "failed") << bad;
    EXPECT_NE(job.dump().find("no such column"), std::string::npos) << job.dump();
  }

  job = follow(service_, start("xlsx")["jobId"]);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  std::string xlsx = job_file(service_, job);
  EXPECT_EQ(xlsx.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(job["result"]["filename"], "people_export.xlsx");
}

// The sheet as Python reads it: the sheet's name, the number of rows, and the first three and the
// last row, each cell as its reference, "n" or "s" (number or string) and its text.
const char* const kSheetReader = R"PY(
import json, sys, zipfile, xml.etree.ElementTree as ET
m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    names = [s.get("name") for s in ET.fromstring(z.read("xl/workbook.xml")).iter(m + "sheet")]
    types = z.read("[Content_Types].xml").decode()
    assert "/xl/worksheets/sheet1.xml" in types
    rows = []
    for row in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(m + "row"):
        cells = []
        for c in row.findall(m + "c"):
            if c.get("t") == "inlineStr":
                cells.append([c.get("r"), "s", c.find(m + "is/" + m + "t").text or ""])
            else:
                cells.append([c.get("r"), "n", c.find(m + "v").text])
        rows.append(cells)
sys.stdout.buffer.write(json.dumps({"sheets": names, "count": len(rows), "head": rows[:3], "last": rows[-1]},
                                   ensure_ascii=False).encode())
)PY";

TEST_F(ExportJobs, XlsxOpensInPythonAndInTheImportReader) {
  struct Case {
    const char* name;
    Json columns;
    const char* python;  // what Python reads, as JSON
    std::vector<std::string> headers;
    std::vector<importing::Cell> first;  // the first data row as the import reader reads it
  };
  const std::vector<Case> cases = {
      {"whole table",
       nullptr,
       R"({"sheets":["people"],"count":12001,"head":[)"
       R"([["A1","s","id"],["B1","s","name"],["C1","s","note"],["D1","s","big"],["E1","s","data"]],)"
       R"([["A2","n","1"],["B2","s","O'Brien"],["C2","s","C:\\dir\\"],["D2","n","9007199254740993"],["E2","s","0x00FF"]],)"
       R"([["A3","n","2"],["B3","s","é😀"],["D3","n","-1"]]],)"
       R"("last":[["A12001","n","12000"],["B12001","s","row 12000"]]})",
       {"id", "name", "note", "big", "data"},
       {"1", "O'Brien", "C:\\dir\\", "9007199254740993", "0x00FF"}},
      {"chosen columns",
       Json::array({"name", "id"}),
       R"({"sheets":["people"],"count":12001,"head":[)"
       R"([["A1","s","name"],["B1","s","id"]],[["A2","s","O'Brien"],["B2","n","1"]],[["A3","s","é😀"],["B3","n","2"]]],)"
       R"("last":[["A12001","s","row 12000"],["B12001","n","12000"]]})",
       {"name", "id"},
       {"O'Brien", "1"}},
  };
  const auto script = dir_.path() / "sheet.py";
  std::ofstream(script) << kSheetReader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json job = follow(service_, start("xlsx", c.columns)["jobId"]);
    ASSERT_EQ(job["status"], "completed") << job.dump();
    EXPECT_EQ(job["currentRows"], 12000);
    EXPECT_FALSE(job["result"].contains("base64")) << "the status names the file, it does not carry it";
    const std::string xlsx = job_file(service_, job);
    const auto file = dir_.path() / "export.xlsx";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << xlsx;
    const ShellRun read = run_shell("python3 " + shell_quoted(script) + " " + shell_quoted(file));
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(Json::parse(read.output), Json::parse(c.python));

    const importing::Sheet sheet = importing::read_xlsx(xlsx);
    EXPECT_EQ(sheet.headers, c.headers);
    ASSERT_EQ(sheet.rows.size(), 12000u);
    EXPECT_EQ(sheet.rows[0], c.first);
  }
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
  EXPECT_EQ(job_file(service, job),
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
  // The workspace's own form: on PostgreSQL a database of the tree is a schema.
  ASSERT_TRUE(service.query(profile, "CREATE DATABASE `" + schema + "`", "", true)["success"].get<bool>());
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
  const std::string csv = job_file(service, job);
  EXPECT_EQ(csv.substr(0, csv.find("\"3\"")),
            "\"id\",\"name\",\"amount\",\"big\",\"raw\",\"ok\"\r\n"
            "\"1\",\"O'Brien \\\",\"12345678901234567890.55\",\"9223372036854775807\",\"0x00FF\",\"1\"\r\n"
            "\"2\",,\"1.50\",\"-1\",,\"0\"\r\n");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 12001);
  EXPECT_NE(csv.find("\"12000\",\"row 12000\""), std::string::npos);
  service.query(profile, "DROP DATABASE `" + schema + "`", "", true);
}

// Stop in the middle of a dump of a table of a few huge rows (48 of 1 MiB) on each engine: the job ends
// "stopped" within the table, its temporary file is gone, the engine runs no statement for it any more,
// and the same connection answers the next call.
class DumpStop : public ::testing::TestWithParam<Engine> {};

TEST_P(DumpStop, StopEndsTheEngineReadAndRemovesTheFile) {
  const Engine& engine = GetParam();
  if (!engine.available()) GTEST_SKIP() << engine.unavailable;
  Scratch db(engine, "zdump");
  db.load(engine.big_table_sql);
  TempDir tmp;
  Service service({{"TMPDIR", tmp.path().string()}, {"ZORVA_SECRET_STORE", "file"}});
  const Json profile = db.profile();
  Json start =
      service.post("/api/jobs/dump-sql", {{"connection", profile}, {"database", db.database()}, {"table", "big"}})
          .json();
  ASSERT_EQ(start["success"], true) << start.dump();
  const std::string id = start["jobId"];
  Json now;
  ASSERT_TRUE(wait_until(
      [&] {
        now = service.get("/api/jobs/" + id).json()["job"];
        return now.value("currentRows", 0) >= 2 || now.value("status", "") != "running";
      },
      30s));
  ASSERT_EQ(now["status"], "running") << "the dump should still be streaming; at row " << now.value("currentRows", 0);
  service.post("/api/jobs/" + id + "/stop", Json::object());
  Json job = wait_for_job(service, id);
  EXPECT_EQ(job["status"], "stopped") << joined_lines(job["logs"]);
  EXPECT_LT(job.value("currentRows", 0), 48);
  EXPECT_FALSE(job.contains("result"));

  // Files of the job, wherever in the service's temporary folder (its lock file is the service's own).
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.path()))
    if (entry.is_regular_file() && entry.path().filename() != "lock") left.push_back(entry.path().string());
  EXPECT_TRUE(left.empty()) << "temporary files left: " << left.size() << (left.empty() ? "" : " " + left[0]);

  // No statement of the dump goes on in the server (a file engine has none).
  if (*engine.running_dump_sql) {
    const std::string running_sql = Engine::fill(engine.running_dump_sql, {{"db", db.database()}});
    Rows running;
    EXPECT_TRUE(wait_until(
        [&] {
          running = db.native(running_sql);
          return running.empty();
        },
        10s))
        << "the server still runs the dump's statement";
    for (const auto& row : running) ADD_FAILURE() << "still running: " << row[0] << ", " << row[1];
  }
  Json after = service.query(profile, "SELECT COUNT(*) AS n FROM big", db.database());
  ASSERT_EQ(after["success"], true) << after.dump();
  const Json& n = after["rows"][0]["n"];
  EXPECT_EQ(n.is_string() ? n.get<std::string>() : n.dump(), "48");
}

INSTANTIATE_TEST_SUITE_P(Engines, DumpStop, ::testing::ValuesIn(engines()), engine_name);
