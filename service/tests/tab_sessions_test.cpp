// A query tab's own session: /query calls that name the tab's session id run on one engine session kept
// for the tab, so a transaction, session settings and temporary tables last from one run to the next.
// Written once over the engine table and run on a SQLite file and the MariaDB and PostgreSQL servers the
// test script starts; every outcome is read back with the engine's own client.
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

std::string value_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

class TabSessions : public SharedService<TabSessions, ::testing::TestWithParam<Engine>> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << GetParam().unavailable;
    scratch_ = std::make_unique<Scratch>(GetParam());
    scratch_->load_shop();
  }
  // A run in the query tab `tab`, as the page sends it.
  Json run(const std::string& tab, const std::string& sql) {
    return service_
        ->post("/api/query", Json{{"connection", scratch_->profile()},
                                  {"database", scratch_->database()},
                                  {"sql", sql},
                                  {"sessionId", tab}})
        .json();
  }
  Json close(const std::string& tab) {
    return service_->post("/api/query/session/close", Json{{"sessionId", tab}}).json();
  }
  // Customer 1's city as the engine's own client reads it (committed data only).
  std::string city() const { return scratch_->native("SELECT city FROM customers WHERE id = 1").at(0).at(0); }
  // The engine has sessions on a server (a file has none).
  bool server_sessions() const { return *GetParam().session_id_sql != '\0'; }
  // Whether the server still lists its session `id`, as the engine's own client reads it.
  bool session_listed(const std::string& id) const {
    return scratch_->native(Engine::fill(GetParam().session_listed_sql, {{"id", id}})).at(0).at(0) != "0";
  }
  // Ends the server's session `id` with the engine's own client; true once the server no longer lists it.
  bool end_session(const std::string& id) const {
    scratch_->native(Engine::fill(GetParam().end_session_sql, {{"id", id}}));
    return eventually([&] { return !session_listed(id); });
  }
  // The server's id of the tab's session.
  std::string session_id(const std::string& tab) {
    const Json reply = run(tab, GetParam().session_id_sql);
    EXPECT_TRUE(reply["success"]) << reply.dump();
    return value_text(reply["rows"][0]["id"]);
  }

  std::unique_ptr<Scratch> scratch_;
};

constexpr const char* kBeginAndUpdate = "BEGIN; UPDATE customers SET city = 'Solo' WHERE id = 1;";

TEST_P(TabSessions, TransactionBegunInOneRunEndsInTheNext) {
  struct Case {
    const char* end;
    const char* city_after;
  };
  for (const Case& c : {Case{"COMMIT;", "Solo"}, Case{"ROLLBACK;", "Bandung"}}) {
    SCOPED_TRACE(c.end);
    scratch_->load("UPDATE customers SET city = 'Bandung' WHERE id = 1");
    const std::string tab = std::string("tab-end-") + (c.end[0] == 'C' ? "commit" : "rollback");
    const Json begun = run(tab, kBeginAndUpdate);
    ASSERT_TRUE(begun["success"]) << begun.dump();
    EXPECT_EQ(begun["affectedRows"], 1);
    EXPECT_EQ(begun["inTransaction"], true);
    EXPECT_EQ(city(), "Bandung") << "nothing is committed before the tab says so";
    // The tab sees its own change while the transaction is open.
    const Json seen = run(tab, "SELECT city FROM customers WHERE id = 1");
    ASSERT_TRUE(seen["success"]) << seen.dump();
    EXPECT_EQ(seen["rows"][0]["city"], "Solo");
    EXPECT_EQ(seen["inTransaction"], true);

    const Json ended = run(tab, c.end);
    ASSERT_TRUE(ended["success"]) << ended.dump();
    EXPECT_EQ(ended["inTransaction"], false);
    EXPECT_EQ(city(), c.city_after);
    EXPECT_EQ(close(tab)["closed"], 1);
  }
}

TEST_P(TabSessions, SettingsAndTemporaryTablesLastAcrossRuns) {
  const std::string tab = "tab-temporary";
  ASSERT_TRUE(run(tab, "CREATE TEMPORARY TABLE scratch_notes (note VARCHAR(20))")["success"]);
  ASSERT_TRUE(run(tab, "INSERT INTO scratch_notes VALUES ('kept')")["success"]);
  const Json read = run(tab, "SELECT note FROM scratch_notes");
  ASSERT_TRUE(read["success"]) << read.dump();
  EXPECT_EQ(read["rows"], Json::parse(R"([{"note":"kept"}])"));
  EXPECT_EQ(read["inTransaction"], false);
  // A call without a session id (the workspace's own) runs on a pooled session that has no such table.
  const Json pooled = service_->query(scratch_->profile(), "SELECT note FROM scratch_notes", scratch_->database());
  EXPECT_FALSE(pooled["success"]) << pooled.dump();
  EXPECT_FALSE(pooled.contains("inTransaction"));
  close(tab);
}

TEST_P(TabSessions, ClosingTheTabRollsBackAndLeavesNothingBehind) {
  const std::string tab = "tab-closed-open";
  std::string server_id;
  if (server_sessions()) server_id = session_id(tab);
  ASSERT_TRUE(run(tab, kBeginAndUpdate)["inTransaction"]);

  const Json closed = close(tab);
  EXPECT_EQ(closed, Json::parse(R"({"success":true,"closed":1})"));
  EXPECT_EQ(city(), "Bandung");
  // Nothing of the session is left: on a server its connection is gone, on a file its lock (a write from
  // the engine's own client goes through at once).
  if (server_sessions()) {
    EXPECT_TRUE(eventually([&] { return !session_listed(server_id); }));
  } else {
    sqlite3_client(
        {"-cmd", ".timeout 0", scratch_->file().string(), "UPDATE customers SET city = 'Medan' WHERE id = 2"});
    EXPECT_EQ(scratch_->native("SELECT city FROM customers WHERE id = 2").at(0).at(0), "Medan");
  }
  // Closing twice is harmless; the tab's next run opens a fresh session without complaint.
  EXPECT_EQ(close(tab)["closed"], 0);
  const Json again = run(tab, "SELECT city FROM customers WHERE id = 1");
  ASSERT_TRUE(again["success"]) << again.dump();
  EXPECT_EQ(again["rows"][0]["city"], "Bandung");
  close(tab);
}

TEST_P(TabSessions, TwoTabsOnOneProfileKeepSeparateSessions) {
  const Json begun = run("tab-first", kBeginAndUpdate);
  ASSERT_TRUE(begun["inTransaction"]) << begun.dump();
  const Json other = run("tab-second", "SELECT city FROM customers WHERE id = 1");
  ASSERT_TRUE(other["success"]) << other.dump();
  EXPECT_EQ(other["rows"][0]["city"], "Bandung") << "the second tab must not see the first tab's open change";
  EXPECT_EQ(other["inTransaction"], false);
  ASSERT_TRUE(run("tab-second", "SELECT 1 AS one")["success"]);
  const Json rolled = run("tab-first", "ROLLBACK");
  EXPECT_EQ(rolled["inTransaction"], false) << rolled.dump();
  EXPECT_EQ(city(), "Bandung");
  EXPECT_EQ(close("tab-first")["closed"], 1);
  EXPECT_EQ(close("tab-second")["closed"], 1);
}

TEST_P(TabSessions, MovingToAnotherDatabaseWaitsForTheOpenTransaction) {
  if (GetParam().one_database_per_file) GTEST_SKIP() << "a file is one database";
  const std::string other = GetParam().databases_are_schemas ? "public" : "information_schema";
  const std::string tab = "tab-moving";
  auto run_on = [&](const std::string& database, const std::string& sql) {
    return service_->post(
        "/api/query",
        Json{{"connection", scratch_->profile()}, {"database", database}, {"sql", sql}, {"sessionId", tab}});
  };
  ASSERT_TRUE(run(tab, kBeginAndUpdate)["inTransaction"]);
  const HttpResult refused = run_on(other, "SELECT 1 AS one");
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.json().value("error", "").find("transaction open on another connection or database"),
            std::string::npos)
      << refused.body;
  EXPECT_EQ(city(), "Bandung");

  const Json committed = run(tab, "COMMIT");
  ASSERT_TRUE(committed["success"]) << committed.dump();
  EXPECT_EQ(city(), "Solo");
  const HttpResult moved = run_on(other, "SELECT 1 AS one");
  EXPECT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(close(tab)["closed"], 1) << "the session on the first database closed when the tab moved";
}

TEST_P(TabSessions, SessionTheServerEndedIsReportedOnceThenRenewed) {
  if (!server_sessions()) GTEST_SKIP() << "a file has no server session to end";
  const std::string tab = "tab-killed";
  const std::string id = session_id(tab);
  ASSERT_TRUE(run(tab, kBeginAndUpdate)["inTransaction"]);
  ASSERT_TRUE(end_session(id));

  const Json lost = run(tab, "COMMIT;");
  EXPECT_FALSE(lost["success"]) << lost.dump();
  EXPECT_EQ(lost["sessionEnded"], true);
  EXPECT_EQ(lost["inTransaction"], false);
  EXPECT_NE(lost.value("error", "").find("ended this query tab's session"), std::string::npos) << lost.dump();
  EXPECT_EQ(city(), "Bandung") << "the update died with its session";

  const Json renewed = run(tab, "SELECT city FROM customers WHERE id = 1");
  ASSERT_TRUE(renewed["success"]) << renewed.dump();
  EXPECT_FALSE(renewed.contains("sessionEnded"));
  EXPECT_NE(session_id(tab), id);
  close(tab);
}

INSTANTIATE_TEST_SUITE_P(Engines, TabSessions, ::testing::ValuesIn(engines()), engine_name);

// The session id's form, and the cap on open tab sessions (two here).
class TabSessionLimitsTest : public SharedService<TabSessionLimitsTest> {
 public:
  static std::map<std::string, std::string> service_env() {
    return {{"ZORVA_SECRET_STORE", "file"}, {"ZORVA_TAB_SESSION_MAX", "2"}};
  }

 protected:
  TempDir dir_;
  std::filesystem::path file_ = make_sqlite_file(dir_.path(), "limits.db", "CREATE TABLE t (x INTEGER);");
  Json profile() const { return Json{{"type", "sqlite"}, {"filePath", file_.string()}, {"database", "main"}}; }
  HttpResult run(const Json& tab) {
    return service_->post("/api/query",
                          Json{{"connection", profile()}, {"sql", "SELECT 1 AS one"}, {"sessionId", tab}});
  }
};

TEST_F(TabSessionLimitsTest, SessionIdsOfAnotherFormAreRefused) {
  for (const Json& id :
       {Json("short"), Json("spaces are out"), Json("semi;colon-123"), Json(12345678), Json(std::string(129, 'a'))}) {
    const HttpResult reply = run(id);
    EXPECT_EQ(reply.status, 400) << id.dump();
    EXPECT_NE(reply.json().value("error", "").find("sessionId"), std::string::npos) << reply.body;
  }
  const HttpResult close = service_->post("/api/query/session/close", Json::object());
  EXPECT_EQ(close.status, 400) << close.body;
}

TEST_F(TabSessionLimitsTest, TabsPastTheCapAreRefusedUntilOneCloses) {
  ASSERT_EQ(run("tab-cap-one").status, 200);
  ASSERT_EQ(run("tab-cap-two").status, 200);
  const HttpResult refused = run("tab-cap-three");
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.json().value("error", "").find("Too many query tab sessions are open (2)"), std::string::npos)
      << refused.body;
  EXPECT_EQ(run("tab-cap-one").status, 200) << "a tab that has its session keeps it";
  service_->post("/api/query/session/close", Json{{"sessionId", "tab-cap-two"}});
  EXPECT_EQ(run("tab-cap-three").status, 200);
  for (const char* tab : {"tab-cap-one", "tab-cap-three"})
    service_->post("/api/query/session/close", Json{{"sessionId", tab}});
}

}  // namespace
