// Audit records of the designers' DDL runs, SQL dumps and backups (manual and scheduled), read back from
// the real service's audit trail and file: their outcome, and no secret in them.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace zorva;
using namespace zorva::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Env = std::map<std::string, std::string>;

Json logs(Service& service) {
  Json reply = service.get("/api/audit/logs?limit=1000").json();
  EXPECT_TRUE(reply["success"]) << reply.dump();
  return reply["logs"];
}

// The records of one action, newest first.
std::vector<Json> records_of(const Json& all, const std::string& action) {
  std::vector<Json> out;
  for (const auto& r : all)
    if (r.value("action", "") == action) out.push_back(r);
  return out;
}

Json run_job(Service& service, const std::string& path, const Json& body) {
  Json start = service.post(path, body).json();
  EXPECT_EQ(start["success"], true) << start.dump();
  return wait_for_job(service, start.value("jobId", std::string()));
}

TEST(AuditRecords, DesignerDdlRunsDumpsAndBackupsOnSqliteWithTheirOutcomes) {
  TempDir dir;
  const auto db = make_sqlite_file(dir.path(), "shop.db",
                                   "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a');");
  Service service(Env{{"ZORVA_SECRET_STORE", "file"}});
  const Json profile = {{"id", "conn_shop"},       {"name", "Shop file"},     {"type", "sqlite"},
                        {"filePath", db.string()}, {"database", db.string()}, {"password", "ProfileSecret-77"}};
  ASSERT_TRUE(service.post("/api/connections", profile).json()["success"]);

  // Designer DDL: each statement of the script, and the failing one with the engine's error.
  Json ok = service
                .post("/api/ddl/execute",
                      {{"connection", profile}, {"ddl", "CREATE TABLE t2 (id INTEGER); CREATE INDEX t2_id ON t2 (id)"}})
                .json();
  EXPECT_TRUE(ok["success"]) << ok.dump();
  Json bad =
      service.post("/api/ddl/execute", {{"connection", profile}, {"ddl", "ALTER TABLE missing ADD COLUMN x INTEGER"}})
          .json();
  EXPECT_FALSE(bad["success"]);

  // SQL dumps: a whole database, and one of a table that is not there.
  Json dumped = run_job(service, "/api/jobs/dump-sql", {{"connection", profile}, {"database", db.string()}});
  EXPECT_EQ(dumped["status"], "completed") << dumped.dump();
  Json missing =
      run_job(service, "/api/jobs/dump-sql", {{"connection", profile}, {"database", db.string()}, {"table", "nope"}});
  EXPECT_EQ(missing["status"], "failed") << missing.dump();

  // Backups: a schedule that works and one whose server refuses.
  const Json down = {{"id", "conn_down"},          {"name", "Down server"}, {"type", "mysql"},
                     {"host", "127.0.0.1"},        {"port", free_port()},   {"user", "root"},
                     {"password", "Down-Secret-3"}};
  ASSERT_TRUE(service.post("/api/connections", down).json()["success"]);
  auto schedule = [&](const std::string& name, const std::string& connection, const std::string& database) {
    Json saved = service
                     .post("/api/cron/save", {{"name", name},
                                              {"connectionId", connection},
                                              {"connectionName", name + " conn"},
                                              {"database", database},
                                              {"cronExpression", "0 2 * * *"},
                                              {"enabled", true},
                                              {"format", "sql"},
                                              {"storageTarget", "local"},
                                              {"localPath", (dir.path() / "backups").string()}})
                     .json();
    EXPECT_TRUE(saved["success"]) << saved.dump();
    return saved["id"].get<std::string>();
  };
  const std::string good_id = schedule("Nightly shop", "conn_shop", db.string());
  const std::string down_id = schedule("Nightly down", "conn_down", "shop");
  EXPECT_TRUE(service.post("/api/cron/run", {{"id", good_id}}).json()["success"]);
  EXPECT_FALSE(service.post("/api/cron/run", {{"id", down_id}}).json()["success"]);
  EXPECT_TRUE(service.post("/api/cron/delete", {{"id", down_id}}).json()["success"]);

  const Json all = logs(service);
  const auto ddl = records_of(all, "CREATE TABLE");
  ASSERT_EQ(ddl.size(), 1u) << all.dump(1);
  EXPECT_EQ(ddl[0]["category"], "DDL");
  EXPECT_EQ(ddl[0]["query"], "CREATE TABLE t2 (id INTEGER)");
  EXPECT_EQ(ddl[0]["details"], "Designer DDL");
  EXPECT_EQ(ddl[0]["connection"], "Shop file");
  EXPECT_EQ(records_of(all, "CREATE INDEX").size(), 1u);
  const auto alter = records_of(all, "ALTER TABLE");
  ASSERT_EQ(alter.size(), 1u);
  EXPECT_EQ(alter[0]["status"], "FAILED");
  EXPECT_NE(alter[0].value("details", "").find("missing"), std::string::npos) << alter[0].dump();

  const auto dumps = records_of(all, "SQL DUMP");
  ASSERT_EQ(dumps.size(), 2u) << all.dump(1);
  EXPECT_EQ(dumps[1]["status"], "SUCCESS");  // newest first: the failed one is [0]
  EXPECT_EQ(dumps[1]["category"], "BACKUP");
  EXPECT_EQ(dumps[1]["target"], "shop.db_dump_full.sql");
  EXPECT_TRUE(dumps[1]["durationMs"].is_number());
  EXPECT_EQ(dumps[0]["status"], "FAILED");
  EXPECT_NE(dumps[0].value("details", "").find("nope"), std::string::npos) << dumps[0].dump();

  const auto runs = records_of(all, "RUN BACKUP SCHEDULE");
  ASSERT_EQ(runs.size(), 2u) << all.dump(1);
  EXPECT_EQ(runs[1]["status"], "SUCCESS");
  EXPECT_EQ(runs[1]["target"], "Nightly shop");
  EXPECT_NE(runs[1].value("details", "").find((dir.path() / "backups").string()), std::string::npos);
  EXPECT_EQ(runs[0]["status"], "FAILED");
  EXPECT_EQ(runs[0]["connection"], "Nightly down conn");
  EXPECT_FALSE(runs[0].value("details", "").empty());
  EXPECT_EQ(records_of(all, "CREATE BACKUP SCHEDULE").size(), 2u);
  EXPECT_EQ(records_of(all, "DELETE BACKUP SCHEDULE").size(), 1u);

  const std::string file = service.get("/api/audit/download").body;
  for (const char* secret : {"ProfileSecret-77", "Down-Secret-3"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
}

TEST(AuditRecords, DesignerDdlOnMariaDbMasksPasswords) {
  const MariaDb db = test_mariadb();
  if (!db.available()) GTEST_SKIP() << "no MariaDB test server";
  Service service;
  const std::string user = "zd_" + std::to_string(std::random_device{}() % 1000000);
  Json run = service
                 .post("/api/ddl/execute", {{"connection", db.profile()},
                                            {"ddl", "CREATE USER '" + user + "'@'localhost' IDENTIFIED BY 'Ddl-Pw-9'"}})
                 .json();
  EXPECT_TRUE(run["success"]) << run.dump();
  service.query(db.profile(), "DROP USER '" + user + "'@'localhost'");
  const auto created = records_of(logs(service), "CREATE USER");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["query"], "CREATE USER '" + user + "'@'localhost' IDENTIFIED BY '***'");
  const std::string file = service.get("/api/audit/download").body;
  EXPECT_EQ(file.find("Ddl-Pw-9"), std::string::npos);
  if (!db.password.empty()) {
    EXPECT_EQ(file.find(db.password), std::string::npos);
  }
}

}  // namespace
