// Server monitor and health advisor calls: process ids, SQLite's advisor, and on the test MariaDB a
// sleeping session that is listed, killed and gone, plus a scan of a small unhealthy fixture.
#include "api/monitor.h"
#include "support.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace zorva;
using namespace zorva::test;

namespace {

TEST(ProcessId, OnlyWholePositiveNumbersPass) {
  struct Case {
    Json value;
    std::int64_t expected;  // 0 = refused
  };
  const Case cases[] = {
      {Json(42), 42},
      {Json("42"), 42},
      {Json("9007199254740993"), 9007199254740993LL},
      {Json("42; KILL 1"), 0},
      {Json("42 OR 1=1"), 0},
      {Json(" 42"), 0},
      {Json("-1"), 0},
      {Json(-5), 0},
      {Json(0), 0},
      {Json(""), 0},
      {Json(4.5), 0},
      {Json(), 0},
      {Json("1e3"), 0},
      {Json("9999999999999999999999"), 0},
  };
  for (const Case& c : cases) {
    if (c.expected) {
      EXPECT_EQ(monitor::parse_process_id(c.value), c.expected) << c.value.dump();
    } else {
      EXPECT_THROW(monitor::parse_process_id(c.value), BadRequest) << c.value.dump();
    }
  }
}

bool has_row(const Json& rows, const char* key, const std::string& value) {
  for (const Json& row : rows) {
    if (row.contains(key) && row[key] == value) return true;
  }
  return false;
}

bool only_notes(const Json& rows) {
  if (rows.empty()) return false;
  for (const Json& row : rows) {
    if (!row.contains("error") || row["error"].get<std::string>().empty()) return false;
  }
  return true;
}

TEST(SqliteAdvisor, ReportsUnusedSpaceAndVacuumsIt) {
  TempDir dir;
  std::string script =
      "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);\nCREATE TABLE tidy (id INTEGER PRIMARY KEY);\n";
  script +=
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO notes SELECT i, printf('%.300c', 'x') FROM n;\nDELETE FROM notes WHERE id % 2 = 0;\n";
  const auto file = make_sqlite_file(dir.path(), "health.db", script);
  Service service;
  const Json profile = {
      {"id", "conn_sqlite_health"}, {"name", "Health"}, {"type", "sqlite"}, {"filePath", file.string()}};

  Json report = service.post("/api/advisor/scan", profile).json();
  ASSERT_EQ(report.value("error", "x"), "") << report.dump();
  ASSERT_TRUE(has_row(report["fragmentation"], "TABLE_NAME", "notes")) << report.dump();
  EXPECT_FALSE(has_row(report["fragmentation"], "TABLE_NAME", "tidy"));
  EXPECT_TRUE(only_notes(report["missingIndexes"]));
  EXPECT_TRUE(only_notes(report["security"]));
  EXPECT_TRUE(has_row(report["variables"], "Variable_name", "freelist_count")) << report.dump();

  // Optimize is refused for a table that does not exist and for a name made to look like SQL.
  for (const std::string& table : {std::string("missing"), std::string("notes'; DROP TABLE tidy; --")}) {
    HttpResult refused =
        service.post("/api/advisor/optimize", Json{{"connection", profile}, {"schema", "main"}, {"table", table}});
    EXPECT_FALSE(refused.json().value("success", true)) << refused.body;
  }
  Json optimized =
      service.post("/api/advisor/optimize", Json{{"connection", profile}, {"schema", "main"}, {"table", "notes"}})
          .json();
  ASSERT_TRUE(optimized.value("success", false)) << optimized.dump();
  report = service.post("/api/advisor/scan", profile).json();
  EXPECT_FALSE(has_row(report["fragmentation"], "TABLE_NAME", "notes")) << report.dump();
  EXPECT_EQ(sqlite_rows(file, "SELECT COUNT(*) FROM notes")[0][0], "1500");
  EXPECT_EQ(sqlite_rows(file, "SELECT name FROM sqlite_master WHERE name = 'tidy'").size(), 1u);
}

TEST(SqliteMonitor, RefusedWithAClearErrorAndTheServerGoneIsAFailureReply) {
  TempDir dir;
  const auto file = make_sqlite_file(dir.path(), "m.db", "CREATE TABLE t (id INTEGER);");
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  // Saved as SQLite; the monitor's reduced profile carries no type, so the saved one decides.
  Json saved =
      service.post("/api/connections", Json{{"name", "File"}, {"type", "sqlite"}, {"filePath", file.string()}}).json();
  const std::string id = saved.contains("connection") ? saved["connection"].value("id", "") : saved.value("id", "");
  Json listed = service.get("/api/connections").json();
  std::string saved_id = id;
  if (saved_id.empty()) {
    for (const Json& p : listed.value("connections", Json::array())) {
      if (p.value("name", "") == "File") saved_id = p.value("id", "");
    }
  }
  ASSERT_FALSE(saved_id.empty()) << saved.dump() << listed.dump();
  HttpResult monitor =
      service.post("/api/monitor/server", Json{{"connection", {{"id", saved_id}, {"name", "File"}, {"host", "x"}}}});
  EXPECT_FALSE(monitor.json().value("success", true));
  EXPECT_NE(monitor.json().value("error", "").find("SQLite"), std::string::npos) << monitor.body;

  // A server that is not (or no longer) there: a failure reply with the client's text, no crash.
  const Json gone = {{"id", "conn_gone"},   {"name", "Gone"}, {"host", "127.0.0.1"},
                     {"port", free_port()}, {"user", "u"},    {"password", "p"}};
  HttpResult reply = service.post("/api/monitor/server", Json{{"connection", gone}});
  EXPECT_FALSE(reply.json().value("success", true)) << reply.body;
  EXPECT_FALSE(reply.json().value("error", "").empty());
  EXPECT_EQ(service.get("/api/connections").status, 200);
}

// The monitor and advisor calls on one server, with a database (MariaDB) or schema (PostgreSQL) of the
// test's own named zmon_<suffix>; accounts the tests make are named after the same suffix.
class ServerMonitor : public SharedService<ServerMonitor> {
 protected:
  // Skips the test when the engine was not started.
  void open(const Engine& e) {
    if (!e.available()) GTEST_SKIP() << e.unavailable;
    scratch_ = std::make_unique<Scratch>(e, "zmon");
    schema_ = scratch_->database();
    suffix_ = schema_.substr(std::string("zmon_").size());
  }
  // The monitor sends these fields only (no type).
  Json reduced(const Json& profile) const {
    Json out;
    for (const char* key : {"id", "name", "host", "port", "user", "password", "database"}) {
      if (profile.contains(key)) out[key] = profile[key];
    }
    return out;
  }
  Json monitor(const Json& profile) {
    return service_->post("/api/monitor/server", Json{{"connection", reduced(profile)}}).json();
  }

  std::unique_ptr<Scratch> scratch_;
  std::string suffix_, schema_;
};

class MariaDbMonitor : public ServerMonitor {
 protected:
  void SetUp() override {
    db_ = test_mariadb();
    open(engine(EngineId::MariaDb));
  }
  void TearDown() override {
    if (!scratch_) return;
    admin("DROP USER IF EXISTS 'zmon_open_" + suffix_ + "'@'127.0.0.1', 'zmon_low_" + suffix_ + "'@'127.0.0.1'");
  }
  Json admin(const std::string& sql) { return service_->query(db_.profile(), sql, schema_); }

  MariaDb db_;
};

const Json* find_process(const Json& reply, const std::string& info) {
  for (const Json& p : reply["processes"]) {
    if (p["info"].is_string() && p["info"].get<std::string>() == info) return &p;
  }
  return nullptr;
}

TEST_F(MariaDbMonitor, SleepingSessionIsListedKilledAndGone) {
  const std::string marker = "SELECT SLEEP(60) /* " + schema_ + " */";
  std::string sleeper_error;
  std::thread sleeper([&] {
    MYSQL* c = mysql_init(nullptr);
    if (!mysql_real_connect(c, db_.host.c_str(), db_.user.c_str(), db_.password.c_str(), nullptr, db_.port, nullptr,
                            0)) {
      sleeper_error = mysql_error(c);
    } else if (mysql_query(c, marker.c_str()) == 0) {
      if (MYSQL_RES* r = mysql_store_result(c)) mysql_free_result(r);
      sleeper_error = "finished";
    } else {
      sleeper_error = mysql_error(c);
    }
    mysql_close(c);
  });
  Json reply, process;
  for (int i = 0; i < 100 && process.is_null(); ++i) {
    reply = monitor(db_.profile());
    ASSERT_TRUE(reply.value("success", false)) << reply.dump();
    if (const Json* p = find_process(reply, marker))
      process = *p;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(process.is_null()) << "sleeping session not listed: " << reply.dump() << sleeper_error;
  EXPECT_EQ(process["command"], "Query");
  EXPECT_EQ(process["user"], db_.user);
  for (const char* key : {"Uptime", "Threads_connected", "Threads_running", "Questions", "Slow_queries"}) {
    EXPECT_TRUE(reply["status"].contains(key)) << key;
  }
  EXPECT_NE(reply.value("version", "").find("MariaDB"), std::string::npos);
  EXPECT_FALSE(reply.contains("note"));

  // The id as listed, sent as text: accepted. Made into SQL: refused before anything runs.
  const std::string id = process["id"].is_string() ? process["id"].get<std::string>() : process["id"].dump();
  HttpResult sneaky =
      service_->post("/api/monitor/kill", Json{{"connection", db_.profile()}, {"processId", id + " OR 1"}});
  EXPECT_EQ(sneaky.status, 400);
  Json killed = service_->post("/api/monitor/kill", Json{{"connection", db_.profile()}, {"processId", id}}).json();
  EXPECT_TRUE(killed.value("success", false)) << killed.dump();
  sleeper.join();
  EXPECT_NE(sleeper_error, "finished");

  // The server drops a killed thread a moment after its client sees the error: wait for it to go.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    reply = monitor(db_.profile());
    gone = find_process(reply, marker) == nullptr;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone) << reply.dump();
  // Killing the process that has already ended is the server's error, not a success.
  Json again =
      service_->post("/api/monitor/kill", Json{{"connection", db_.profile()}, {"processId", process["id"]}}).json();
  EXPECT_FALSE(again.value("success", true));
  EXPECT_NE(again.value("error", "").find("Unknown thread"), std::string::npos) << again.dump();
}

TEST_F(MariaDbMonitor, AdvisorFindsTheFixtureProblemsAndOptimizes) {
  const std::string open_user = "zmon_open_" + suffix_;
  Json fixture = admin(
      "CREATE TABLE `frag``log` (id INT PRIMARY KEY, body VARCHAR(400)) ENGINE=MyISAM;\n"
      "INSERT INTO `frag``log` SELECT seq, REPEAT('x', 300) FROM seq_1_to_3000;\n"
      "DELETE FROM `frag``log` WHERE id % 2 = 0;\n"
      "CREATE TABLE orders (id INT PRIMARY KEY, city VARCHAR(40), KEY idx_never_used (city)) ENGINE=InnoDB;\n"
      "INSERT INTO orders VALUES (1, 'Medan'), (2, 'Bandung');\n"
      "CREATE USER '" +
      open_user + "'@'127.0.0.1';");
  ASSERT_TRUE(fixture["success"]) << fixture.dump();

  // performance_schema is off on the test server (MariaDB's default): a note row, the rest still scanned.
  Json report = service_->post("/api/advisor/scan", db_.profile()).json();
  ASSERT_EQ(report.value("error", "x"), "") << report.dump();
  EXPECT_TRUE(only_notes(report["missingIndexes"])) << report["missingIndexes"].dump();
  EXPECT_NE(report["missingIndexes"][0]["error"].get<std::string>().find("Performance Schema"), std::string::npos);
  EXPECT_TRUE(has_row(report["fragmentation"], "TABLE_NAME", "frag`log")) << report["fragmentation"].dump();
  EXPECT_FALSE(has_row(report["fragmentation"], "TABLE_NAME", "orders"));
  EXPECT_TRUE(has_row(report["security"], "user", open_user)) << report["security"].dump();
  EXPECT_FALSE(has_row(report["security"], "user", "mariadb.sys"));  // locked
  EXPECT_TRUE(has_row(report["variables"], "Variable_name", "max_connections"));

  // With user statistics on, an index that no statement has read is listed; the key that was read is not.
  ASSERT_TRUE(admin("SET GLOBAL userstat = 1")["success"]);
  ASSERT_TRUE(admin("SELECT * FROM orders WHERE id = 1")["success"]);
  report = service_->post("/api/advisor/scan", db_.profile()).json();
  admin("SET GLOBAL userstat = 0");
  EXPECT_TRUE(has_row(report["missingIndexes"], "index_name", "idx_never_used")) << report["missingIndexes"].dump();
  EXPECT_FALSE(has_row(report["missingIndexes"], "index_name", "PRIMARY"));

  // Optimize quotes the names it is given: a backtick in the table name, a missing table.
  Json optimized = service_
                       ->post("/api/advisor/optimize",
                              Json{{"connection", db_.profile()}, {"schema", schema_}, {"table", "frag`log"}})
                       .json();
  ASSERT_TRUE(optimized.value("success", false)) << optimized.dump();
  report = service_->post("/api/advisor/scan", db_.profile()).json();
  EXPECT_FALSE(has_row(report["fragmentation"], "TABLE_NAME", "frag`log")) << report["fragmentation"].dump();
  Json missing =
      service_
          ->post("/api/advisor/optimize",
                 Json{{"connection", db_.profile()}, {"schema", schema_}, {"table", "orders`; DROP TABLE orders; --"}})
          .json();
  EXPECT_FALSE(missing.value("success", true));
  EXPECT_TRUE(admin("SELECT COUNT(*) FROM orders")["success"]);
}

TEST_F(MariaDbMonitor, AccountWithFewPrivilegesGetsNotesNotFailures) {
  const std::string low = "zmon_low_" + suffix_;
  ASSERT_TRUE(admin("CREATE USER '" + low + "'@'127.0.0.1' IDENTIFIED BY 'low-pw-1';\nGRANT SELECT ON `" + schema_ +
                    "`.* TO '" + low + "'@'127.0.0.1';")["success"]);
  Json profile = {{"id", "conn_low_" + suffix_},
                  {"name", "Low"},
                  {"type", "mysql"},
                  {"host", db_.host},
                  {"port", db_.port},
                  {"user", low},
                  {"password", "low-pw-1"}};

  Json report = service_->post("/api/advisor/scan", profile).json();
  ASSERT_EQ(report.value("error", "x"), "") << report.dump();
  EXPECT_TRUE(only_notes(report["security"])) << report["security"].dump();
  EXPECT_NE(report["security"][0]["error"].get<std::string>().find("denied"), std::string::npos);
  EXPECT_TRUE(only_notes(report["missingIndexes"]));

  // Without PROCESS the list holds this account's sessions only, and the reply says so.
  Json state = monitor(profile);
  ASSERT_TRUE(state.value("success", false)) << state.dump();
  EXPECT_FALSE(state.value("note", "").empty());
  for (const Json& p : state["processes"]) EXPECT_EQ(p["user"], low);
  // Someone else's session cannot be killed: the server's refusal comes back as the error.
  MYSQL* other = mysql_init(nullptr);
  ASSERT_TRUE(mysql_real_connect(other, db_.host.c_str(), db_.user.c_str(), db_.password.c_str(), nullptr, db_.port,
                                 nullptr, 0))
      << mysql_error(other);
  const Json victim = static_cast<std::int64_t>(mysql_thread_id(other));
  Json refused = service_->post("/api/monitor/kill", Json{{"connection", profile}, {"processId", victim}}).json();
  EXPECT_EQ(mysql_ping(other), 0);
  mysql_close(other);
  EXPECT_FALSE(refused.value("success", true));
  EXPECT_NE(refused.value("error", "").find("not owner"), std::string::npos) << refused.dump();
}

class PostgresMonitor : public ServerMonitor {
 protected:
  void SetUp() override {
    pg_ = test_postgres();
    open(engine(EngineId::Postgres));
  }
  void TearDown() override {
    if (!scratch_) return;
    scratch_.reset();  // the schema goes first
    pg_.psql("DROP ROLE IF EXISTS zmon_open_" + suffix_);
    pg_.psql("DROP ROLE IF EXISTS zmon_low_" + suffix_);
  }
  // Saves the profile so that the monitor's reduced profile (no type) resolves to PostgreSQL; returns the saved id.
  std::string save(const Json& profile) {
    Json body = profile;
    body.erase("id");
    Json saved = service_->post("/api/connections", body).json();
    std::string id = saved.contains("connection") ? saved["connection"].value("id", "") : saved.value("id", "");
    if (id.empty()) {
      for (const Json& p : service_->get("/api/connections").json().value("connections", Json::array())) {
        if (p.value("name", "") == profile.value("name", "")) id = p.value("id", "");
      }
    }
    return id;
  }
  // Runs `sql` with psql in a thread; the thread's outcome is "finished" or psql's message.
  std::thread sleeper(const std::string& sql, std::string& outcome, const Postgres& as) {
    return std::thread([sql, &outcome, as] {
      try {
        as.psql(sql);
        outcome = "finished";
      } catch (const std::exception& e) {
        outcome = e.what();
      }
    });
  }

  Postgres pg_;
};

TEST_F(PostgresMonitor, SleepingPsqlSessionIsListedTerminatedAndGone) {
  Json profile = pg_.profile();
  profile["name"] = "PG monitor " + suffix_;
  profile["id"] = save(profile);
  ASSERT_FALSE(profile["id"].get<std::string>().empty());
  const std::string marker = "SELECT pg_sleep(60) /* " + schema_ + " */";
  // An idle session of our own, so an idle one is always there to be listed.
  const std::string port = std::to_string(pg_.port);
  const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
  const char* values[] = {pg_.host.c_str(),     port.c_str(),         pg_.user.c_str(),
                          pg_.password.c_str(), pg_.database.c_str(), nullptr};
  std::unique_ptr<PGconn, decltype(&PQfinish)> idle(PQconnectdbParams(keys, values, 0), &PQfinish);
  ASSERT_EQ(PQstatus(idle.get()), CONNECTION_OK) << PQerrorMessage(idle.get());
  std::string outcome;
  std::thread thread = sleeper(marker, outcome, pg_);
  Json reply, process;
  for (int i = 0; i < 100 && process.is_null(); ++i) {
    reply = monitor(profile);
    ASSERT_TRUE(reply.value("success", false)) << reply.dump();
    if (const Json* p = find_process(reply, marker))
      process = *p;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(process.is_null()) << "sleeping session not listed: " << reply.dump();
  EXPECT_EQ(process["command"], "Query");
  EXPECT_EQ(process["user"], pg_.user);
  EXPECT_EQ(process["db"], pg_.database);
  // An idle session is listed as sleeping, without a statement.
  bool idle_seen = false;
  for (const Json& p : reply["processes"]) idle_seen = idle_seen || (p["command"] == "Sleep" && p["info"].is_null());
  EXPECT_TRUE(idle_seen) << reply["processes"].dump();
  const Json& status = reply["status"];
  for (const char* key : {"Uptime", "Threads_connected", "Threads_running", "Questions", "Slow_queries"}) {
    ASSERT_TRUE(status.contains(key)) << key;
    EXPECT_GE(std::stoll(status[key].get<std::string>()), 0) << key;
  }
  EXPECT_GT(std::stoll(status["Uptime"].get<std::string>()), 0);
  EXPECT_GE(std::stoll(status["Threads_running"].get<std::string>()), 1);
  EXPECT_GE(std::stoll(status["Threads_connected"].get<std::string>()), 2);
  EXPECT_GT(std::stoll(status["Questions"].get<std::string>()), 0);
  EXPECT_EQ(reply.value("version", "").rfind("PostgreSQL ", 0), 0u) << reply.dump();
  EXPECT_FALSE(reply.contains("note"));

  const std::string id = process["id"].is_string() ? process["id"].get<std::string>() : process["id"].dump();
  HttpResult sneaky =
      service_->post("/api/monitor/kill", Json{{"connection", profile}, {"processId", id + "); SELECT (1"}});
  EXPECT_EQ(sneaky.status, 400);
  Json killed = service_->post("/api/monitor/kill", Json{{"connection", profile}, {"processId", id}}).json();
  EXPECT_TRUE(killed.value("success", false)) << killed.dump();
  thread.join();
  EXPECT_NE(outcome.find("terminat"), std::string::npos) << outcome;

  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = find_process(monitor(profile), marker) == nullptr;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone);
  // The session has ended: terminating it again is an error, not a success.
  Json again = service_->post("/api/monitor/kill", Json{{"connection", profile}, {"processId", process["id"]}}).json();
  EXPECT_FALSE(again.value("success", true));
  EXPECT_NE(again.value("error", "").find("ended"), std::string::npos) << again.dump();
}

TEST_F(PostgresMonitor, AdvisorFindsDeadTuplesUnusedIndexAndPasswordlessRole) {
  const std::string open_role = "zmon_open_" + suffix_;
  // psql ends its session, so the server has the statistics of the fixture when the scan runs.
  pg_.psql("CREATE TABLE " + schema_ +
           ".\"frag\"\"log\" (id int PRIMARY KEY, body text) WITH (autovacuum_enabled = false);"
           "INSERT INTO " +
           schema_ +
           ".\"frag\"\"log\" SELECT i, repeat('x', 300) FROM generate_series(1, 3000) i;"
           "DELETE FROM " +
           schema_ +
           ".\"frag\"\"log\" WHERE id % 2 = 0;"
           "CREATE TABLE " +
           schema_ +
           ".orders (id int PRIMARY KEY, city text);"
           "CREATE INDEX idx_never_used ON " +
           schema_ +
           ".orders (city);"
           "INSERT INTO " +
           schema_ +
           ".orders VALUES (1, 'Medan'), (2, 'Bandung');"
           "CREATE ROLE " +
           open_role + " LOGIN;");
  const Json profile = pg_.profile();
  auto fragmented = [&](const Json& report) {
    for (const Json& row : report["fragmentation"]) {
      if (row.value("TABLE_SCHEMA", "") == schema_ && row.value("TABLE_NAME", "") == "frag\"log") return true;
    }
    return false;
  };
  Json report;
  for (int i = 0; i < 50; ++i) {
    report = service_->post("/api/advisor/scan", profile).json();
    ASSERT_EQ(report.value("error", "x"), "") << report.dump();
    if (fragmented(report)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(fragmented(report)) << report["fragmentation"].dump();
  for (const Json& row : report["fragmentation"]) {
    if (row.value("TABLE_NAME", "") != "frag\"log") continue;
    EXPECT_GT(row["DATA_FREE"].get<double>(), 0);
    EXPECT_LT(row["DATA_FREE"].get<double>(), row["DATA_LENGTH"].get<double>());
  }
  EXPECT_TRUE(has_row(report["missingIndexes"], "index_name", "idx_never_used")) << report["missingIndexes"].dump();
  EXPECT_FALSE(has_row(report["missingIndexes"], "index_name", "orders_pkey"));
  EXPECT_TRUE(has_row(report["security"], "user", open_role)) << report["security"].dump();
  EXPECT_FALSE(has_row(report["security"], "user", pg_.user));
  EXPECT_TRUE(has_row(report["variables"], "Variable_name", "shared_buffers"));
  for (const Json& row : report["variables"]) {
    if (row["Variable_name"] == "shared_buffers") {
      EXPECT_GE(std::stoll(row["Value"].get<std::string>()), 8192) << row.dump();
    }
  }

  // Optimize quotes the names it is given: a double quote in the table name, a name made to look like SQL.
  Json refused = service_
                     ->post("/api/advisor/optimize", Json{{"connection", profile},
                                                          {"schema", schema_},
                                                          {"table", "orders\"; DROP TABLE " + schema_ + ".orders; --"}})
                     .json();
  EXPECT_FALSE(refused.value("success", true));
  EXPECT_EQ(pg_.psql("SELECT COUNT(*) FROM " + schema_ + ".orders")[0][0], "2");
  Json optimized =
      service_
          ->post("/api/advisor/optimize", Json{{"connection", profile}, {"schema", schema_}, {"table", "frag\"log"}})
          .json();
  ASSERT_TRUE(optimized.value("success", false)) << optimized.dump();
  bool cleared = false;
  for (int i = 0; i < 50 && !cleared; ++i) {
    cleared = !fragmented(service_->post("/api/advisor/scan", profile).json());
    if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(cleared);
  EXPECT_EQ(pg_.psql("SELECT COUNT(*) FROM " + schema_ + ".\"frag\"\"log\"")[0][0], "1500");
}

TEST_F(PostgresMonitor, LowPrivilegeRoleGetsNotesNotFailures) {
  const std::string low = "zmon_low_" + suffix_;
  pg_.psql("CREATE ROLE " + low + " LOGIN PASSWORD 'low-pw-1'");
  Postgres as_low = pg_;
  as_low.user = low;
  as_low.password = "low-pw-1";
  Json profile = pg_.profile();
  profile["user"] = low;
  profile["password"] = "low-pw-1";
  profile["name"] = "PG low " + suffix_;
  profile["id"] = save(profile);

  Json report = service_->post("/api/advisor/scan", profile).json();
  ASSERT_EQ(report.value("error", "x"), "") << report.dump();
  EXPECT_TRUE(only_notes(report["security"])) << report["security"].dump();
  EXPECT_NE(report["security"][0]["error"].get<std::string>().find("permission denied"), std::string::npos);

  // Another role's sleeping session: listed without its statement, and it may not be terminated.
  const std::string marker = "SELECT pg_sleep(30) /* " + schema_ + " */";
  std::string outcome;
  std::thread thread = sleeper(marker, outcome, pg_);
  Json state;
  std::int64_t victim = 0;
  for (int i = 0; i < 100 && victim == 0; ++i) {
    for (const auto& row : pg_.psql("SELECT pid FROM pg_stat_activity WHERE query = '" + marker + "'"))
      victim = std::stoll(row[0]);
    if (victim == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(victim, 0);
  state = monitor(profile);
  ASSERT_TRUE(state.value("success", false)) << state.dump();
  EXPECT_FALSE(state.value("note", "").empty());
  EXPECT_EQ(find_process(state, marker), nullptr);
  bool listed = false;
  for (const Json& p : state["processes"]) listed = listed || p["id"] == Json(victim);
  EXPECT_TRUE(listed) << state.dump();
  Json refused = service_->post("/api/monitor/kill", Json{{"connection", profile}, {"processId", victim}}).json();
  EXPECT_FALSE(refused.value("success", true));
  EXPECT_NE(refused.value("error", "").find("terminate"), std::string::npos) << refused.dump();
  pg_.psql("SELECT pg_terminate_backend(" + std::to_string(victim) + ")");
  thread.join();
}

}  // namespace
