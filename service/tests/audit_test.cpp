// The audit trail: secrets masked in logged SQL, daily files rotated at the size limit, a damaged
// line skipped, downloads limited to the folder's own files, and the records each call writes.
#include "audit/audit_log.h"
#include "audit/mask.h"
#include "store/files.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

using namespace zorva;
using namespace zorva::test;
namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

namespace {

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string today_file() { return AuditLog::file_name_for(iso_now()); }

TEST(AuditMask, HidesPasswordsAndNothingElse) {
  struct Case {
    std::string sql, expected;
    sql::Dialect dialect = sql::Dialect::MySQL;
  };
  const std::vector<Case> cases = {
      {"CREATE USER 'ana'@'%' IDENTIFIED BY 'hunter2'", "CREATE USER 'ana'@'%' IDENTIFIED BY '***'"},
      {"create user ana identified by \"hun'ter\"", "create user ana identified by \"***\""},
      {"ALTER USER u IDENTIFIED WITH mysql_native_password BY 'p1' REPLACE 'old'",
       "ALTER USER u IDENTIFIED WITH mysql_native_password BY '***' REPLACE '***'"},
      {"CREATE USER u IDENTIFIED VIA ed25519 USING PASSWORD('p2')",
       "CREATE USER u IDENTIFIED VIA ed25519 USING PASSWORD('***')"},
      {"CREATE USER u IDENTIFIED BY PASSWORD '*94BDCEBE19083CE2A1F959FD02F964C7AF4CFC29'",
       "CREATE USER u IDENTIFIED BY PASSWORD '***'"},
      {"SET PASSWORD FOR 'ana'@'localhost' = PASSWORD('it\\'s')",
       "SET PASSWORD FOR 'ana'@'localhost' = PASSWORD('***')"},
      {"SET PASSWORD = 'plain'", "SET PASSWORD = '***'"},
      {"GRANT ALL ON db.* TO 'u'@'%' IDENTIFIED BY 'g1' WITH GRANT OPTION",
       "GRANT ALL ON db.* TO 'u'@'%' IDENTIFIED BY '***' WITH GRANT OPTION"},
      {"CHANGE MASTER TO MASTER_USER='r', MASTER_PASSWORD='rep'",
       "CHANGE MASTER TO MASTER_USER='r', MASTER_PASSWORD='***'"},
      {"CREATE ROLE app WITH LOGIN PASSWORD 'pg1' VALID UNTIL '2030-01-01'",
       "CREATE ROLE app WITH LOGIN PASSWORD '***' VALID UNTIL '2030-01-01'", sql::Dialect::SQLite},
      {"ALTER USER app ENCRYPTED PASSWORD 'pg''2'", "ALTER USER app ENCRYPTED PASSWORD '***'", sql::Dialect::SQLite},
      {"SELECT dblink_connect('host=db user=u password=s3 dbname=x')",
       "SELECT dblink_connect('host=db user=u password=*** dbname=x')"},
      {"INSERT INTO t VALUES ('mysql://root:toor@db:3306/shop')",
       "INSERT INTO t VALUES ('mysql://root:***@db:3306/shop')"},
      {"INSERT INTO t VALUES ('Server=x;Uid=sa;Pwd={a;b};')", "INSERT INTO t VALUES ('Server=x;Uid=sa;Pwd=***;')"},
      {"-- postgres://u:pw@h/db\nSELECT 1", "-- postgres://u:***@h/db\nSELECT 1"},
      {"SELECT 1 # mysql://u:pw@h/db", "SELECT 1 # mysql://u:***@h/db"},
      {"SELECT 1 /* password=s4 */", "SELECT 1 /* password=*** */"},
      // Not secrets: left byte for byte.
      {"SELECT password FROM users WHERE name = 'identified by'",
       "SELECT password FROM users WHERE name = 'identified by'"},
      {"UPDATE users SET password_hash = 'abc' WHERE id = 1", "UPDATE users SET password_hash = 'abc' WHERE id = 1"},
      {"SELECT 'http://example.com/a:b@c', 'no password here'",
       "SELECT 'http://example.com/a:b@c', 'no password here'"},
      {"SELECT 'x'; CREATE USER v IDENTIFIED BY 'p3'; SELECT 'by'",
       "SELECT 'x'; CREATE USER v IDENTIFIED BY '***'; SELECT 'by'"},
      {"CREATE USER w IDENTIFIED BY 'never closed", "CREATE USER w IDENTIFIED BY '***"},
      {"SELECT * FROM `big` WHERE `id` = 4242 AND pwd = 1", "SELECT * FROM `big` WHERE `id` = 4242 AND pwd = 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(audit::mask_sql_secrets(c.sql, c.dialect).text, c.expected) << c.sql;

  // An engine's error may quote the statement: the hidden values are scrubbed from it too.
  const auto masked = audit::mask_sql_secrets("CREATE USER IDENTIFIED BY 'Zq9-secret'");
  EXPECT_EQ(audit::scrub("near 'IDENTIFIED BY 'Zq9-secret'' at line 1", masked.secrets),
            "near 'IDENTIFIED BY '***'' at line 1");
}

TEST(AuditFiles, OnlyPlainAuditFileNames) {
  for (const char* ok : {"audit-2026-12-16.log", "audit-2026-12-16.1.log", "audit-2026-12-16.12.log"})
    EXPECT_TRUE(AuditLog::is_audit_file_name(ok)) << ok;
  for (const char* bad :
       {"", "/", "..", "../connections.json", "audit-2026-12-16.log/..", "/tmp/audit-2026-12-16.log",
        "../audit-2026-12-16.log", "audit-2026-12-16..log", "audit-2026-12-16.x.log", "audit-26-12-16.log",
        "audit-2026-12-16.log ", "connections.json", "audit-2026-12-16.1.log.bak"})
    EXPECT_FALSE(AuditLog::is_audit_file_name(bad)) << bad;
  EXPECT_EQ(AuditLog::file_name_for("2026-01-02T23:59:59.999Z"), "audit-2026-01-02.log");
}

TEST(AuditFiles, RecordsAreStampedInUtc) {
  const auto before = std::chrono::system_clock::now();
  const std::string stamp = iso_now();
  ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)"))) << stamp;
  std::tm tm{};
  std::istringstream(stamp) >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  const auto stamped = std::chrono::system_clock::from_time_t(::timegm(&tm));
  EXPECT_LT(std::chrono::abs(stamped - before), std::chrono::seconds(2)) << stamp;
}

// `count` records through a log whose files rotate at `limit` bytes: the audit files, as the log lists them.
Json files_after_records(const fs::path& folder, std::uintmax_t limit, int count) {
  AuditLog log({.folder = folder, .rotate_bytes = limit});
  for (int i = 0; i < count; ++i)
    log.record({.category = "QUERY", .action = "SELECT", .query = "SELECT " + std::to_string(i)});
  log.flush();
  return log.files();
}

TEST(AuditLogFiles, RotatesAtTheSizeLimitAndKeepsEveryLine) {
  TempDir dir;
  const Json files = files_after_records(dir.path(), 700, 30);
  ASSERT_GE(files.size(), 3u) << files.dump();
  std::size_t lines = 0;
  for (const auto& f : files) {
    const std::string name = f["name"];
    EXPECT_TRUE(AuditLog::is_audit_file_name(name));
    EXPECT_LE(f["size"].get<std::uint64_t>(), 700u) << name;
    for (const auto& line : lines_of(dir.path() / name)) {
      EXPECT_TRUE(Json::parse(line).is_object());
      ++lines;
    }
  }
  EXPECT_EQ(lines, 30u);
  EXPECT_TRUE(fs::exists(dir.path() / today_file()));
  EXPECT_TRUE(fs::exists(dir.path() / (today_file().substr(0, 16) + ".1.log")));
  struct stat st {};
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A line longer than the limit still goes in, to a file of its own.
  TempDir small;
  const Json own = files_after_records(small.path(), 100, 3);
  ASSERT_EQ(own.size(), 3u) << own.dump();
  for (const auto& f : own) EXPECT_EQ(lines_of(small.path() / f["name"].get<std::string>()).size(), 1u) << f.dump();
}

// The writer keeps today's file open between records: a file deleted or moved away meanwhile must not
// swallow the next record.
TEST(AuditLogFiles, AFileDeletedOrMovedAwayIsOpenedAgainByName) {
  struct Case {
    const char* name;
    bool keep_moved;  // moved to another name (else deleted)
  };
  for (const Case c : {Case{"deleted", false}, Case{"moved away", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    AuditLog log({.folder = dir.path()});
    log.record({.category = "QUERY", .action = "FIRST"});
    log.flush();
    const fs::path today = dir.path() / today_file();
    const fs::path moved = dir.path() / "moved.txt";
    if (c.keep_moved)
      fs::rename(today, moved);
    else
      fs::remove(today);
    log.record({.category = "QUERY", .action = "SECOND"});
    log.flush();
    const auto lines = lines_of(today);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Json::parse(lines[0])["action"], "SECOND");
    if (c.keep_moved) {
      const auto old_lines = lines_of(moved);
      ASSERT_EQ(old_lines.size(), 1u);
      EXPECT_EQ(Json::parse(old_lines[0])["action"], "FIRST");
    }
  }
}

TEST(AuditLogFiles, TodaysFileSeedsTheListFromItsLastClearingAndSkipsADamagedLine) {
  TempDir dir;
  {
    std::ofstream out(dir.path() / today_file());
    out << R"({"id":"a","timestamp":"2026-01-01T00:00:00.000Z","category":"QUERY","action":"before clear","user":"u","status":"SUCCESS"})"
        << "\n"
        << R"({"id":"b","category":"SECURITY","action":"CLEAR AUDIT LOG VIEW","user":"u","status":"SUCCESS"})"
        << "\n"
        << R"({"id":"c","category":"QUERY","action":"kept one","user":"u","status":"SUCCESS"})"
        << "\n"
        << R"({"id":"d","category":"QUERY","action":"cut sho)"
        << "\n"
        << "\n"
        << R"({"id":"e","category":"DDL","action":"kept (two) [x]+","user":"u","status":"FAILED"})"
        << "\n";
  }
  AuditLog log({.folder = dir.path()});
  const Json all = log.recent("", "", 200);
  ASSERT_EQ(all.size(), 3u) << all.dump();
  EXPECT_EQ(all[0]["id"], "e");
  EXPECT_EQ(all[1]["id"], "c");
  EXPECT_EQ(all[2]["action"], "CLEAR AUDIT LOG VIEW");
  // Category and plain-text search (regex characters mean themselves).
  EXPECT_EQ(log.recent("ddl", "", 200).size(), 1u);
  EXPECT_EQ(log.recent("ALL", "(TWO) [x]+", 200).size(), 1u);
  EXPECT_EQ(log.recent("", ".*", 200).size(), 0u);
  EXPECT_EQ(log.recent("QUERY", "two", 200).size(), 0u);
  EXPECT_EQ(log.recent("", "", 2).size(), 2u);
}

// ---- through the real service ----

Json logs(Service& service, const std::string& query = "") {
  Json reply = service.get("/api/audit/logs?limit=1000" + query).json();
  EXPECT_TRUE(reply["success"]) << reply.dump();
  return reply["logs"];
}

// The newest record of the action (and status, when given).
Json find_action(const Json& records, const std::string& action, const std::string& status = "") {
  for (const auto& r : records)
    if (r.value("action", "") == action && (status.empty() || r.value("status", "") == status)) return r;
  return Json::object();
}

TEST(AuditCalls, QueriesDdlConnectionsAndFrontEndRecordsOnSqlite) {
  TempDir dir;
  const auto db = make_sqlite_file(dir.path(), "shop.db", "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);");
  Service service(Env{{"ZORVA_SECRET_STORE", "file"}});
  const Json profile = {{"name", "Shop file"},
                        {"type", "sqlite"},
                        {"filePath", db.string()},
                        {"database", db.string()},
                        {"password", "ProfileSecret-77"}};

  EXPECT_TRUE(service.query(
      profile, "INSERT INTO t (v) VALUES ('postgres://me:Pw-in-literal@h/db'); SELECT * FROM t")["success"]);
  EXPECT_TRUE(service.query(profile, "CREATE TABLE t2 (id INTEGER)")["success"]);
  EXPECT_FALSE(service.query(profile, "SELECT * FROM missing_table")["success"]);
  Json gone = profile;
  gone["name"] = "Gone file";
  gone["filePath"] = gone["database"] = (dir.path() / "no-such.db").string();
  EXPECT_FALSE(service.query(gone, "UPDATE t SET v = 'x'")["success"]);
  EXPECT_TRUE(service.post("/api/connections", profile).json()["success"]);
  Json record = service
                    .post("/api/audit/record", {{"category", "SECURITY"},
                                                {"action", "PIN VERIFICATION FAILED"},
                                                {"target", "Drop table t"},
                                                {"user", "Ana"},
                                                {"status", "BLOCKED"},
                                                {"details", "Incorrect PIN entered for action: Drop table t"}})
                    .json();
  EXPECT_TRUE(record["success"]) << record.dump();

  const Json all = logs(service);
  const Json insert = find_action(all, "INSERT");
  ASSERT_FALSE(insert.empty()) << all.dump(1);
  EXPECT_EQ(insert["category"], "QUERY");
  EXPECT_EQ(insert["status"], "SUCCESS");
  EXPECT_EQ(insert["connection"], "Shop file");
  EXPECT_FALSE(insert.contains("database"));  // none was sent
  EXPECT_EQ(insert["query"], "INSERT INTO t (v) VALUES ('postgres://me:***@h/db')");
  EXPECT_EQ(find_action(all, "SELECT", "SUCCESS")["details"], "1 row(s) returned");
  EXPECT_EQ(find_action(all, "CREATE TABLE")["category"], "DDL");
  const Json failed = find_action(all, "SELECT", "FAILED");
  EXPECT_EQ(failed["category"], "QUERY") << all.dump(1);
  EXPECT_NE(failed.value("details", "").find("missing_table"), std::string::npos);
  EXPECT_TRUE(failed["durationMs"].is_number());
  const Json unreachable = find_action(all, "UPDATE", "FAILED");
  EXPECT_EQ(unreachable.value("connection", ""), "Gone file") << all.dump(1);
  EXPECT_NE(unreachable.value("details", "").find("no-such.db"), std::string::npos);
  EXPECT_EQ(find_action(all, "CREATE CONNECTION")["target"], "Shop file");
  const Json pin = all[0];
  EXPECT_EQ(pin["category"], "SECURITY");
  EXPECT_EQ(pin["user"], "Ana");
  EXPECT_EQ(pin["status"], "BLOCKED");
  EXPECT_FALSE(pin["id"].get<std::string>().empty());
  EXPECT_EQ(pin["timestamp"].get<std::string>().size(), 24u);

  // Filters, newest first; the file holds the same records and no profile secret.
  EXPECT_EQ(logs(service, "&category=DDL").size(), 1u);
  EXPECT_EQ(logs(service, "&search=missing+table").size(), 0u);
  EXPECT_EQ(logs(service, "&search=missing_table").size(), 1u);
  auto text = service.get("/api/audit/download");
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.headers["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(std::count(text.body.begin(), text.body.end(), '\n'), static_cast<long>(all.size()));
  EXPECT_EQ(text.body.find("ProfileSecret-77"), std::string::npos);
  EXPECT_EQ(text.body.find("Pw-in-literal"), std::string::npos);
  EXPECT_EQ(read_all(service.data_dir() / "audit" / today_file()), text.body);

  // Clearing empties the view, keeps the file, and is itself recorded with the user.
  EXPECT_TRUE(service.post("/api/audit/clear?user=Ana", Json::object()).json()["success"]);
  const Json after = logs(service);
  ASSERT_EQ(after.size(), 1u) << after.dump();
  EXPECT_EQ(after[0]["action"], "CLEAR AUDIT LOG VIEW");
  EXPECT_EQ(after[0]["user"], "Ana");
  service.get("/api/audit/files");  // answers once the writer has caught up
  EXPECT_EQ(lines_of(service.data_dir() / "audit" / today_file()).size(), all.size() + 1);

  // After a restart the view starts from the clearing.
  const fs::path data = service.data_dir();
  service.kill_hard();
  Service again(Env{{"ZORVA_SECRET_STORE", "file"}}, data);
  EXPECT_EQ(logs(again).size(), 1u);
}

TEST(AuditCalls, DownloadServesOnlyTheFolderFiles) {
  Service service(Env{{"ZORVA_AUDIT_ROTATE_BYTES", "400"}});
  for (int i = 0; i < 6; ++i)
    service.post("/api/audit/record",
                 {{"category", "DANGER"}, {"action", "Drop table t" + std::to_string(i)}, {"status", "SUCCESS"}});
  const Json files = service.get("/api/audit/files").json();
  ASSERT_TRUE(files["success"]) << files.dump();
  ASSERT_GE(files["files"].size(), 2u) << files.dump();
  for (const auto& f : files["files"]) {
    auto got = service.get("/api/audit/download?file=" + f["name"].get<std::string>());
    EXPECT_EQ(got.status, 200) << f.dump();
    EXPECT_EQ(got.body.size(), f["size"].get<std::size_t>());
  }
  // A file rotated away or removed meanwhile: 404 with a JSON error.
  const std::string gone = files["files"].back()["name"];
  fs::remove(service.data_dir() / "audit" / gone);
  auto missing = service.get("/api/audit/download?file=" + gone);
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.json()["success"]);

  std::ofstream(service.data_dir() / "secret.txt") << "not yours";
  fs::create_symlink(service.data_dir() / "secret.txt", service.data_dir() / "audit" / "audit-2000-01-01.log");
  for (const char* name : {"..%2Fsecret.txt", "%2Fetc%2Fpasswd", "..", "%2E%2E%2Faudit%2Faudit-2000-01-01.log",
                           "audit-2000-01-01.log%2F..", "secret.txt", "audit-2000-01-01.log"}) {
    auto refused = service.get(std::string("/api/audit/download?file=") + name);
    EXPECT_EQ(refused.status, 400) << name;
    EXPECT_EQ(refused.body.find("not yours"), std::string::npos) << name;
  }
}

TEST(AuditCalls, OpenFolderStartsTheOpenerWithTheFolderAsItsOnlyArgument) {
  TempDir dir;
  const fs::path opener = dir.path() / "opener.sh";
  const fs::path seen = dir.path() / "seen.txt";
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << seen.string() << "'; done\n";
  fs::permissions(opener, fs::perms::owner_all);
  Service service(Env{{"ZORVA_AUDIT_OPEN_PROGRAM", opener.string()}});
  const Json reply = service.post("/api/audit/open-folder?folder=%2Ftmp%3Brm", Json::object()).json();
  EXPECT_TRUE(reply["success"]) << reply.dump();
  for (int i = 0; i < 250 && read_all(seen).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a second argument would have come by now
  EXPECT_EQ(read_all(seen), (service.data_dir() / "audit").string() + "\n");

  Service broken(Env{{"ZORVA_AUDIT_OPEN_PROGRAM", (dir.path() / "no-such-opener").string()}});
  const Json failed = broken.post("/api/audit/open-folder", Json::object()).json();
  EXPECT_FALSE(failed["success"]);
  EXPECT_NE(failed["error"].get<std::string>().find("Could not start"), std::string::npos);
}

TEST(AuditCalls, AnUnwritableAuditFolderNeverFailsAQuery) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  std::ofstream(data / "audit") << "a file where the folder should be";
  const auto db = make_sqlite_file(dir.path(), "x.db", "CREATE TABLE t (id INTEGER);");
  Service service({}, data);
  const Json profile = {{"type", "sqlite"}, {"filePath", db.string()}, {"database", db.string()}};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(service.query(profile, "INSERT INTO t VALUES (" + std::to_string(i) + ")")["success"]);
  EXPECT_EQ(sqlite_rows(db, "SELECT count(*) FROM t")[0][0], "3");
  EXPECT_EQ(logs(service).size(), 3u);  // the view still has them
  service.get("/api/audit/files");      // waits for the writer
  const std::string out = service.output();
  std::size_t count = 0;
  for (auto at = out.find("cannot write the audit log"); at != std::string::npos;
       at = out.find("cannot write the audit log", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << out;
}

class AuditMariaDb : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = test_mariadb();
    if (!db_.available()) GTEST_SKIP() << "no MariaDB server (ZORVA_TEST_MYSQL_PORT unset)";
  }
  MariaDb db_;
};

TEST_F(AuditMariaDb, QueryDdlAndUserStatementsAreRecordedWithoutPasswords) {
  Service service(Env{{"ZORVA_SECRET_STORE", "file"}});
  const std::string schema = "za_" + std::to_string(std::random_device{}() % 1000000);
  const std::string user = "zu_" + schema.substr(3);
  Json profile = db_.profile();
  profile["name"] = "Local MariaDB";
  ASSERT_TRUE(service.query(profile, "CREATE DATABASE `" + schema + "`")["success"]);
  EXPECT_TRUE(service.query(
      profile, "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2); DELETE FROM t WHERE id = 2",
      schema)["success"]);
  EXPECT_TRUE(service.query(profile, "CREATE USER '" + user + "'@'localhost' IDENTIFIED BY 'Maria-Pw-1'")["success"]);
  EXPECT_FALSE(service.query(profile, "CREATE USER IDENTIFIED BY 'Maria-Pw-2'")["success"]);
  service.query(profile, "DROP USER '" + user + "'@'localhost'");
  service.query(profile, "DROP DATABASE `" + schema + "`");

  const Json all = logs(service);
  const Json del = find_action(all, "DELETE");
  ASSERT_FALSE(del.empty()) << all.dump(1);
  EXPECT_EQ(del["category"], "QUERY");
  EXPECT_EQ(del["database"], schema);
  EXPECT_EQ(del["connection"], "Local MariaDB");
  EXPECT_EQ(del["details"], "1 row(s) affected");
  EXPECT_EQ(find_action(all, "CREATE TABLE")["category"], "DDL");
  EXPECT_EQ(find_action(all, "CREATE DATABASE")["category"], "DDL");
  const Json created = find_action(all, "CREATE USER", "SUCCESS");
  EXPECT_EQ(created["query"], "CREATE USER '" + user + "'@'localhost' IDENTIFIED BY '***'");
  const std::string text = service.get("/api/audit/download").body;
  EXPECT_NE(text.find("\"status\":\"FAILED\""), std::string::npos);
  EXPECT_EQ(text.find("Maria-Pw"), std::string::npos) << text;
  if (!db_.password.empty()) {
    EXPECT_EQ(text.find(db_.password), std::string::npos);
  }
}

}  // namespace
