// Scheduled backups: the cron parser and its next-run times in local time, the schedule store and the
// scheduler, and forced runs against the test engines whose files replay into empty databases.
#include "api/context.h"
#include "cron/backup_scheduler.h"
#include "cron/cron_expr.h"
#include "support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace zorva {
namespace {

using namespace std::chrono_literals;
using test::Service;
using test::TempDir;
using test::wait_for_job;

// Runs the tests of one block in a given time zone and restores the previous one afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

std::time_t utc(const std::string& iso) {  // "YYYY-MM-DD HH:MM" in UTC
  std::tm tm{};
  strptime(iso.c_str(), "%Y-%m-%d %H:%M", &tm);
  return timegm(&tm);
}

std::string utc_text(std::optional<std::time_t> t) {
  if (!t) return "never";
  std::tm tm{};
  gmtime_r(&*t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

TEST(CronParse, ValidAndInvalidExpressions) {
  struct Case {
    const char* text;
    const char* error;  // part of the message; null when valid
  } cases[] = {
      {"0 2 * * *", nullptr},
      {"*/15 0-6,22-23 1,15 * MON-FRI", nullptr},
      {"  0   2 * * *  ", nullptr},
      {"0 0 * jan,Dec sun", nullptr},
      {"5/10 * * * 7", nullptr},
      {"0 0 L * *", "day of month field \"L\""},
      {"0 2 * * * *", "expected 5 fields"},
      {"0 2 * *", "expected 5 fields"},
      {"", "expected 5 fields"},
      {"60 * * * *", "minute field \"60\": 60 is out of range 0-59"},
      {"* 24 * * *", "hour field"},
      {"* * 0 * *", "day of month field"},
      {"* * 32 * *", "day of month field"},
      {"* * * 13 *", "month field"},
      {"* * * * 8", "day of week field"},
      {"*/0 * * * *", "the step 0 is out of range"},
      {"*/ * * * *", "is not a whole number"},
      {"5-1 * * * *", "runs backwards"},
      {"1,,2 * * * *", "an empty list entry"},
      {"- * * * *", "a value is missing"},
      {"-1 * * * *", "a value is missing"},
      {"* * * FOO *", "\"FOO\" is not a valid value"},
      {"99999999999 * * * *", "out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.error) {
      EXPECT_NO_THROW(cron::parse(c.text));
      continue;
    }
    try {
      cron::parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const cron::CronError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  const auto e = cron::parse("0 0 * * 7");
  EXPECT_TRUE(e.weekdays.test(0)) << "7 is Sunday";
  const auto steps = cron::parse("5/20 * * * *");
  EXPECT_TRUE(steps.minutes.test(5) && steps.minutes.test(25) && steps.minutes.test(45) && !steps.minutes.test(0));
}

TEST(CronNextRun, MonthEndsDayRulesAndDaylightSavingInLocalTime) {
  struct Case {
    const char* zone;
    const char* expr;
    const char* after;     // UTC
    const char* expected;  // UTC, or "never"
  } cases[] = {
      {"UTC", "0 2 * * *", "2026-01-31 03:00", "2026-02-01 02:00"},
      {"UTC", "0 2 * * *", "2026-01-31 01:59", "2026-01-31 02:00"},
      {"UTC", "0 2 * * *", "2026-01-31 02:00", "2026-02-01 02:00"},  // strictly after
      {"UTC", "*/15 * * * *", "2026-05-05 10:07", "2026-05-05 10:15"},
      {"UTC", "59 23 31 12 *", "2026-12-31 23:59", "2027-12-31 23:59"},
      {"UTC", "0 0 31 * *", "2026-04-01 00:00", "2026-05-31 00:00"},  // April has no 31st
      {"UTC", "0 0 29 2 *", "2026-03-01 00:00", "2028-02-29 00:00"},  // next leap year
      {"UTC", "0 0 29 2 *", "2096-03-01 00:00", "2104-02-29 00:00"},  // 2100 is not a leap year
      {"UTC", "0 0 30 2 *", "2026-01-01 00:00", "never"},
      {"UTC", "0 0 * * 1", "2026-06-02 12:00", "2026-06-08 00:00"},     // Tuesday → Monday
      {"UTC", "0 0 1 * 1", "2026-06-02 12:00", "2026-06-08 00:00"},     // both restricted: either day
      {"UTC", "0 0 1 * 1", "2026-06-29 12:00", "2026-07-01 00:00"},     // the 1st, a Wednesday
      {"UTC", "0 0 1 * *", "2026-06-02 12:00", "2026-07-01 00:00"},     // weekday '*': day of month only
      {"UTC", "0 0 */10 * 1", "2026-06-02 12:00", "2026-06-08 00:00"},  // '*/10' counts as '*' in the day rule
      {"UTC", "0 12 * 2 sun", "2026-01-10 00:00", "2026-02-01 12:00"},
      // New York: clocks go 02:00 → 03:00 on 8 March 2026 and 02:00 → 01:00 on 1 November 2026.
      {"America/New_York", "0 2 * * *", "2026-03-07 12:00", "2026-03-08 07:00"},   // skipped 02:00 runs at 03:00 EDT
      {"America/New_York", "30 2 * * *", "2026-03-07 12:00", "2026-03-08 07:00"},  // likewise 02:30
      {"America/New_York", "30 2 * * *", "2026-03-08 07:00", "2026-03-09 06:30"},  // and once only
      {"America/New_York", "0 3 * * *", "2026-03-07 12:00", "2026-03-08 07:00"},
      {"America/New_York", "30 1 * * *", "2026-10-31 12:00", "2026-11-01 05:30"},  // first 01:30 (EDT)
      {"America/New_York", "30 1 * * *", "2026-11-01 05:30", "2026-11-02 06:30"},  // not the repeated one
      {"America/New_York", "0 * * * *", "2026-11-01 05:00", "2026-11-01 07:00"},   // repeated 01:00 skipped
      {"America/New_York", "0 0 1 * *", "2026-01-31 12:00", "2026-02-01 05:00"},
      {"Europe/Berlin", "30 2 * * *", "2026-03-28 12:00", "2026-03-29 01:00"},        // 02:30 skipped → 03:00 CEST
      {"Europe/Berlin", "30 2 * * *", "2026-10-24 12:00", "2026-10-25 00:30"},        // first 02:30 (CEST)
      {"Australia/Lord_Howe", "15 2 * * *", "2026-10-03 12:00", "2026-10-03 15:30"},  // half-hour change
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.expr + " after " + c.after);
    TimeZone zone(c.zone);
    EXPECT_EQ(utc_text(cron::next_run(cron::parse(c.expr), utc(c.after))), c.expected);
  }
}

// A backup runner of the tests: writes a small file, fails for databases named "bad", and can hold a
// run until released.
struct FakeRunner {
  std::atomic<int> calls{0};
  std::atomic<bool> hold{false};
  BackupRunner runner() {
    return [this](const Json& schedule, const std::filesystem::path& folder) {
      ++calls;
      while (hold) std::this_thread::sleep_for(5ms);
      const std::string db = schedule.value("database", "");
      if (db == "bad") throw std::runtime_error("Can't connect to server on '127.0.0.1' (111)");
      std::filesystem::create_directories(folder);
      const auto path = folder / (db + ".sql");
      std::ofstream(path) << "-- dump\n";
      return BackupOutput{path.string(), 8};
    };
  }
};

Json schedule(const std::string& name, const std::string& database, const std::string& expr,
              const std::string& folder) {
  return {{"name", name},         {"connectionId", "c1"},     {"connectionName", "Local"},
          {"database", database}, {"cronExpression", expr},   {"enabled", true},
          {"format", "sql"},      {"storageTarget", "local"}, {"localPath", folder}};
}

int status_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const ApiError& e) {
    return e.status();
  }
  return 0;
}

TEST(BackupSchedules, SaveRefusesBadExpressionsAndFoldersAndStoresNothing) {
  TempDir dir;
  FakeRunner fake;
  BackupScheduler backups(dir.path(), dir.path() / "desktop" / "ZorvaSQL_Backups", fake.runner());
  backups.set_connection_check([](const std::string& id) { return id == "c1"; });
  std::ofstream(dir.path() / "plain-file") << "x";
  const std::string out = (dir.path() / "out").string();
  const Json bad[] = {
      schedule("a", "db", "0 2 * * * *", out),
      schedule("a", "db", "61 * * * *", out),
      schedule("a", "db", "0 0 30 2 *", out),
      schedule("a", "db", "0 2 * * *", (dir.path() / "plain-file" / "sub").string()),
      schedule("a", "db", "0 2 * * *", "relative/folder"),
      schedule("a", "db", "0 2 * * *", "/proc/zorva-backups"),
      schedule(" ", "db", "0 2 * * *", out),
      schedule("a", "  ", "0 2 * * *", out),
      [&] {
        Json s = schedule("a", "db", "0 2 * * *", out);
        s["format"] = "zip";
        return s;
      }(),
      [&] {
        Json s = schedule("a", "db", "0 2 * * *", out);
        s["connectionId"] = "gone";
        return s;
      }(),
      [&] {
        Json s = schedule("a", "db", "0 2 * * *", out);
        s["connectionId"] = "";
        return s;
      }(),
  };
  for (const auto& s : bad) EXPECT_EQ(status_of([&] { backups.save(s); }), 400) << s.dump();
  EXPECT_EQ(status_of([&] {
              Json s = schedule("a", "db", "0 2 * * *", out);
              s["id"] = "cron_nope";
              backups.save(s);
            }),
            404);
  EXPECT_TRUE(backups.jobs().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cron_jobs.json"));

  // The default folder is made at save; a good schedule is stored with the service's fields.
  Json saved = backups.save(schedule(" Nightly ", " shop ", "0 2 * * *", ""));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "desktop" / "ZorvaSQL_Backups"));
  EXPECT_EQ(saved["name"], "Nightly");
  EXPECT_EQ(saved["database"], "shop");
  EXPECT_EQ(saved["id"].get<std::string>().rfind("cron_", 0), 0u);

  // Re-sending the record (the on/off switch) keeps the service's run results.
  backups.run_now(saved["id"]);
  Json toggled = backups.jobs()[0];
  toggled["enabled"] = false;
  toggled["lastStatus"] = "failed";
  backups.save(toggled);
  Json stored = backups.jobs()[0];
  EXPECT_EQ(stored["enabled"], false);
  EXPECT_EQ(stored["lastStatus"], "success");

  // Another scheduler on the same data folder reads both files back.
  BackupScheduler again(dir.path(), dir.path() / "desktop", fake.runner());
  ASSERT_EQ(again.jobs().size(), 1u);
  EXPECT_EQ(again.jobs()[0]["enabled"], false);
  ASSERT_EQ(again.history().size(), 1u);
  EXPECT_EQ(again.history()[0]["status"], "success");
  EXPECT_TRUE(again.remove(saved["id"]));
  EXPECT_FALSE(again.remove(saved["id"]));
}

TEST(BackupSchedules, TicksRunDueSchedulesRecordFailuresAndNeverStartARunningOneTwice) {
  TimeZone zone("UTC");
  TempDir dir;
  FakeRunner fake;
  BackupScheduler backups(dir.path(), dir.path() / "default", fake.runner());
  const std::string out = (dir.path() / "out").string();
  Json failing = backups.save(schedule("Down", "bad", "*/5 * * * *", out));
  Json good = backups.save(schedule("Shop", "shop", "*/5 * * * *", out));
  Json off = schedule("Off", "off", "* * * * *", out);
  off["enabled"] = false;
  backups.save(off);

  const std::time_t t0 = utc("2026-06-01 10:00");
  backups.tick(t0 + 1);  // first sight: due in the current minute
  backups.wait_idle();
  EXPECT_EQ(fake.calls, 2);
  Json history = backups.history();
  ASSERT_EQ(history.size(), 2u);
  for (const auto& entry : history) {
    const bool down = entry["jobName"] == "Down";
    EXPECT_EQ(entry["status"], down ? "failed" : "success") << entry.dump();
    if (down) {
      EXPECT_NE(entry["error"].get<std::string>().find("(111)"), std::string::npos);
    } else {
      EXPECT_EQ(entry["outputTarget"], out + "/shop.sql");
    }
    EXPECT_EQ(entry["trigger"], "schedule");
  }
  for (const auto& job : backups.jobs()) {
    const std::string expected = job["name"] == "Down" ? "failed" : job["name"] == "Shop" ? "success" : "";
    EXPECT_EQ(job.value("lastStatus", std::string()), expected) << job.dump();
  }

  backups.tick(t0 + 120);  // not due before 10:05
  backups.wait_idle();
  EXPECT_EQ(fake.calls, 2);

  // A run that outlasts its next time: the next tick does not start it again, and a manual run is refused.
  fake.hold = true;
  backups.tick(t0 + 300);
  for (int i = 0; i < 200 && fake.calls < 4; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(fake.calls, 4);
  backups.tick(t0 + 600);
  EXPECT_EQ(status_of([&] { backups.run_now(good["id"]); }), 409);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fake.calls, 4);
  fake.hold = false;
  backups.wait_idle();
  EXPECT_EQ(backups.history().size(), 4u);
  backups.tick(t0 + 900);  // runs again once the earlier run is over
  backups.wait_idle();
  EXPECT_EQ(fake.calls, 6);
  EXPECT_EQ(status_of([&] { backups.run_now("cron_missing"); }), 404);
}

// The scheduler's own thread, on a clock the test drives: it wakes at each whole minute (once a little
// early, then a little late, as a real timer does) and a schedule runs in the minute it names.
TEST(BackupSchedules, TheThreadRunsAScheduleInItsOwnMinute) {
  using std::chrono::system_clock;
  TimeZone zone("UTC");
  TempDir dir;
  std::atomic<std::int64_t> fake_ms{static_cast<std::int64_t>(utc("2026-06-01 17:11")) * 1000 + 30'000};
  std::atomic<std::int64_t> ran_at_ms{0};
  std::atomic<bool> done{false};
  std::atomic<int> wakes{0};
  BackupRunner runner = [&](const Json& schedule, const std::filesystem::path& folder) {
    ran_at_ms = fake_ms.load();
    std::filesystem::create_directories(folder);
    const auto path = folder / (schedule.value("database", "") + ".sql");
    std::ofstream(path) << "-- dump\n";
    return BackupOutput{path.string(), 8};
  };
  // Declared before the scheduler, whose thread reads them until it is joined.
  const std::int64_t end_ms = static_cast<std::int64_t>(utc("2026-06-01 17:15")) * 1000;
  // Wake-ups: 1 ms before the minute, then 1 ms, 400 ms and 999 ms after it.
  const std::int64_t offsets[] = {-1, 1, 400, 999};
  BackupScheduler backups(dir.path(), dir.path() / "default", runner);
  backups.save(schedule("Evening", "shop", "12 17 * * *", (dir.path() / "out").string()));
  backups.set_clock([&] { return system_clock::time_point(std::chrono::milliseconds(fake_ms.load())); },
                    [&](system_clock::time_point wake) {
                      backups.wait_idle();  // a run started by this tick reads the clock before it moves on
                      const auto target =
                          std::chrono::duration_cast<std::chrono::milliseconds>(wake.time_since_epoch()).count();
                      const int n = wakes++;
                      fake_ms = target + offsets[std::min(n, 3)];
                      if (fake_ms > end_ms)
                        while (!done) std::this_thread::sleep_for(1ms);
                    });
  backups.start();
  for (int i = 0; i < 2000 && fake_ms <= end_ms; ++i) std::this_thread::sleep_for(2ms);
  backups.wait_idle();
  const std::int64_t ran = ran_at_ms;
  done = true;
  ASSERT_NE(ran, 0) << "the schedule never ran";
  EXPECT_EQ(utc_text(ran / 1000 / 60 * 60), "2026-06-01 17:12") << "ran " << ran % 60'000 << " ms into its minute";
  EXPECT_LT(ran % 60'000, 1'000);
  ASSERT_EQ(backups.history().size(), 1u) << "one run, not one per wake-up";
}

TEST(BackupSchedules, DefaultFolderFollowsTheUserDesktopDirectory) {
  TempDir dir;
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "cfg").c_str(), 1);
  EXPECT_EQ(default_backup_folder(), dir.path() / "Desktop" / "ZorvaSQL_Backups");
  std::filesystem::create_directories(dir.path() / "cfg");
  std::ofstream(dir.path() / "cfg" / "user-dirs.dirs")
      << "# xdg\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(default_backup_folder(), dir.path() / "Schreibtisch" / "ZorvaSQL_Backups");
  ::setenv("HOME", home.c_str(), 1);
  if (config.empty())
    ::unsetenv("XDG_CONFIG_HOME");
  else
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

// --- Forced runs through the service against the test engines ---

std::string gunzip(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return "";
  std::string out;
  char buffer[65536];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  const bool clean = n == 0;
  gzclose(in);
  return clean ? out : "<gzip error>";
}

// Runs a program with an argument list and `input` on its standard input; returns its exit status.
int run_with_input(const std::vector<std::string>& args, const std::string& input,
                   const std::filesystem::path& scratch) {
  const auto file = scratch / "stdin.sql";
  std::ofstream(file, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ForcedBackupRun : public ::testing::Test {
 protected:
  Json save_connection(const Json& profile) {
    Json reply = service_.post("/api/connections", profile).json();
    EXPECT_EQ(reply.value("success", false), true) << reply.dump();
    return reply;
  }
  Json run_schedule(const Json& profile, const std::string& database) {
    save_connection(profile);
    Json saved = service_
                     .post("/api/cron/save", {{"name", "Nightly " + database},
                                              {"connectionId", profile["id"]},
                                              {"connectionName", profile["name"]},
                                              {"database", database},
                                              {"cronExpression", "0 2 * * *"},
                                              {"enabled", true},
                                              {"format", "sql.gz"},
                                              {"storageTarget", "local"},
                                              {"localPath", (out_.path() / "backups").string()}})
                     .json();
    EXPECT_EQ(saved.value("success", false), true) << saved.dump();
    return service_.post("/api/cron/run", {{"id", saved["id"]}}).json();
  }
  TempDir out_;
  Service service_;
};

TEST_F(ForcedBackupRun, MariaDbBackupGunzipsAndReplaysIntoAnEmptyDatabaseWithEqualRows) {
  const auto db = test::test_mariadb();
  if (!db.available()) GTEST_SKIP() << "no MariaDB test server";
  auto q = [&](const std::string& sql, const std::string& database = "") {
    Json reply = service_.query(db.profile(), sql, database);
    EXPECT_EQ(reply.value("success", false), true) << sql << reply.dump();
    return reply;
  };
  q("DROP DATABASE IF EXISTS cron_src");
  q("DROP DATABASE IF EXISTS cron_dst");
  q("CREATE DATABASE cron_src CHARACTER SET utf8mb4");
  q("CREATE DATABASE cron_dst CHARACTER SET utf8mb4");
  q("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(80), note TEXT, price DECIMAL(10,2))", "cron_src");
  q("INSERT INTO items VALUES (1, 'O''Brien', 'C:\\\\dir\\\\', 1.50), (2, 'é😀', NULL, 0), (3, '''); DROP TABLE items; "
    "--', 'a\\nb', NULL)",
    "cron_src");
  q("INSERT INTO items SELECT id + 3, CONCAT('row ', id), NULL, id FROM items", "cron_src");

  Json run = run_schedule(db.profile(), "cron_src");
  ASSERT_EQ(run.value("success", false), true) << run.dump();
  const std::string file = run["record"]["outputTarget"];
  EXPECT_EQ(std::filesystem::path(file).parent_path(), out_.path() / "backups");
  EXPECT_EQ(file.substr(file.size() - 7), ".sql.gz");
  EXPECT_EQ(run["record"]["fileSize"], static_cast<std::int64_t>(std::filesystem::file_size(file)));
  const std::string sql = gunzip(file);
  ASSERT_NE(sql.find("INSERT INTO `items`"), std::string::npos) << sql.substr(0, 400);

  // Replayed by the engine's own client into the empty database.
  ::setenv("MYSQL_PWD", db.password.c_str(), 1);
  const int replayed = run_with_input({"mariadb", "--no-defaults", "--protocol=TCP", "-h", db.host, "-P",
                                       std::to_string(db.port), "-u", db.user, "cron_dst"},
                                      sql, out_.path());
  ::unsetenv("MYSQL_PWD");
  ASSERT_EQ(replayed, 0);
  const std::string rows = "SELECT id, HEX(name), HEX(note), price FROM items ORDER BY id";
  EXPECT_EQ(q(rows, "cron_dst")["rows"], q(rows, "cron_src")["rows"]);
  EXPECT_EQ(q(rows, "cron_dst")["rows"].size(), 6u);

  Json jobs = service_.get("/api/cron/jobs").json();
  ASSERT_EQ(jobs["jobs"].size(), 1u);
  EXPECT_EQ(jobs["jobs"][0]["lastStatus"], "success");
  Json history = service_.get("/api/cron/history").json();
  ASSERT_EQ(history["history"].size(), 1u);
  EXPECT_EQ(history["history"][0]["status"], "success");
  q("DROP DATABASE cron_src");
  q("DROP DATABASE cron_dst");
}

TEST_F(ForcedBackupRun, PostgresBackupGunzipsAndReplaysIntoAnEmptySchemaWithEqualRows) {
  const auto pg = test::test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL test server";
  // The service reads a PostgreSQL "database" as a schema of the profile's database.
  pg.psql(
      "DROP SCHEMA IF EXISTS cron_src CASCADE; DROP SCHEMA IF EXISTS cron_dst CASCADE; CREATE SCHEMA cron_src; CREATE "
      "SCHEMA cron_dst;"
      "CREATE TABLE cron_src.items (id INT PRIMARY KEY, name TEXT, price NUMERIC(10,2));"
      "INSERT INTO cron_src.items VALUES (1, 'O''Brien', 1.50), (2, 'C:\\dir\\', NULL), (3, 'é😀', 0);");
  Json run = run_schedule(pg.profile(), "cron_src");
  if (run.value("success", false) == false &&
      run.value("error", std::string()).find("not available yet") != std::string::npos) {
    pg.psql("DROP SCHEMA cron_src CASCADE; DROP SCHEMA cron_dst CASCADE;");
    GTEST_SKIP() << "this build dumps no PostgreSQL databases yet: " << run["error"];
  }
  ASSERT_EQ(run.value("success", false), true) << run.dump();
  const std::string sql = gunzip(run["record"]["outputTarget"]);
  ASSERT_NE(sql.find("items"), std::string::npos);

  // Replayed through the service's script job into the empty schema.
  Json start = service_
                   .post("/api/jobs/execute-sql", {{"connection", pg.profile()},
                                                   {"database", "cron_dst"},
                                                   {"sqlContent", sql},
                                                   {"options", {{"continueOnError", false}}}})
                   .json();
  ASSERT_EQ(start.value("success", false), true) << start.dump();
  const Json job = wait_for_job(service_, start["jobId"].get<std::string>());
  ASSERT_EQ(job["status"], "completed") << job.dump();
  const auto replayed = pg.psql("SELECT id, name, price FROM cron_dst.items ORDER BY id");
  EXPECT_EQ(replayed, pg.psql("SELECT id, name, price FROM cron_src.items ORDER BY id"));
  EXPECT_EQ(replayed.size(), 3u);
  pg.psql("DROP SCHEMA cron_src CASCADE; DROP SCHEMA cron_dst CASCADE;");
}

// A backup whose dump leaves out an object it cannot write is not listed as a success: the run fails
// naming the object and the file, which still holds the rest.
TEST_F(ForcedBackupRun, PostgresBackupMissingAnObjectIsNotASuccessAndNamesIt) {
  const auto pg = test::test_postgres();
  if (!pg.available()) GTEST_SKIP() << "no PostgreSQL test server";
  pg.psql(
      "DROP SCHEMA IF EXISTS cron_warn CASCADE; CREATE SCHEMA cron_warn;"
      "CREATE TYPE cron_warn.span AS RANGE (subtype = float8);"
      "CREATE TABLE cron_warn.items (id INT PRIMARY KEY); INSERT INTO cron_warn.items VALUES (1);");
  Json run = run_schedule(pg.profile(), "cron_warn");
  EXPECT_EQ(run.value("success", true), false) << run.dump();
  const std::string error = run.value("error", std::string());
  EXPECT_NE(error.find("range type \"span\" is not written"), std::string::npos) << error;
  EXPECT_EQ(run["record"]["status"], "failed");
  Json jobs = service_.get("/api/cron/jobs").json();
  ASSERT_EQ(jobs["jobs"].size(), 1u);
  EXPECT_EQ(jobs["jobs"][0]["lastStatus"], "failed");
  // The file is there, with the table.
  const auto at = error.find("the file is ");
  ASSERT_NE(at, std::string::npos) << error;
  EXPECT_NE(gunzip(error.substr(at + 12)).find("INSERT INTO \"items\""), std::string::npos);
  pg.psql("DROP SCHEMA cron_warn CASCADE;");
}

// Backups are the user's data: the folders the service makes are owner-only (0700), and so is each
// file (0600), gzipped or plain, whatever the umask; a folder that existed keeps its mode.
TEST_F(ForcedBackupRun, BackupFilesAndTheFoldersMadeForThemAreOwnerOnly) {
  const auto db = test::make_sqlite_file(out_.path(), "shop.db",
                                         "CREATE TABLE t (id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1);");
  Json profile = {{"id", "conn_lite"}, {"name", "Lite"}, {"type", "sqlite"}, {"filePath", db.string()}};
  save_connection(profile);
  const auto mode_of = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  const auto folder = out_.path() / "made" / "deeper";
  std::filesystem::permissions(out_.path(), std::filesystem::perms(0755));
  for (const char* format : {"sql.gz", "sql"}) {
    Json saved = service_
                     .post("/api/cron/save", {{"name", std::string("Lite ") + format},
                                              {"connectionId", "conn_lite"},
                                              {"connectionName", "Lite"},
                                              {"database", "main"},
                                              {"cronExpression", "0 2 * * *"},
                                              {"format", format},
                                              {"localPath", folder.string()}})
                     .json();
    ASSERT_EQ(saved.value("success", false), true) << saved.dump();
    Json run = service_.post("/api/cron/run", {{"id", saved["id"]}}).json();
    ASSERT_EQ(run.value("success", false), true) << run.dump();
    EXPECT_EQ(mode_of(run["record"]["outputTarget"].get<std::string>()), 0600) << format;
  }
  EXPECT_EQ(mode_of(out_.path() / "made"), 0700);
  EXPECT_EQ(mode_of(folder), 0700);
  EXPECT_EQ(mode_of(out_.path()), 0755) << "a folder that was there keeps its mode";
}

TEST_F(ForcedBackupRun, AFailedRunIsRecordedWithItsErrorAndTheCallsValidate) {
  // A server that refuses: the run fails, history and lastStatus say so, and the service goes on.
  Json profile = {{"id", "conn_down"},         {"name", "Down"}, {"type", "mysql"},        {"host", "127.0.0.1"},
                  {"port", test::free_port()}, {"user", "root"}, {"password", "s3cret-pw"}};
  Json run = run_schedule(profile, "shop");
  EXPECT_EQ(run["success"], false);
  EXPECT_FALSE(run.value("error", std::string()).empty());
  EXPECT_EQ(run["record"]["status"], "failed");
  EXPECT_EQ(run.dump().find("s3cret-pw"), std::string::npos);
  EXPECT_EQ(service_.get("/api/cron/jobs").json()["jobs"][0]["lastStatus"], "failed");
  EXPECT_EQ(service_.get("/api/cron/history").json()["history"][0]["status"], "failed");

  // Validation at save: nothing stored.
  Json bad = service_
                 .post("/api/cron/save", {{"name", "x"},
                                          {"connectionId", "conn_down"},
                                          {"database", "shop"},
                                          {"cronExpression", "0 2 * * * *"},
                                          {"format", "sql"}})
                 .json();
  EXPECT_EQ(bad["success"], false);
  EXPECT_NE(bad["error"].get<std::string>().find("5 fields"), std::string::npos);
  EXPECT_EQ(service_.get("/api/cron/jobs").json()["jobs"].size(), 1u);
  EXPECT_EQ(service_.post("/api/cron/run", {{"id", "cron_unknown"}}).status, 404);
  EXPECT_EQ(service_.post("/api/cron/delete", {{"id", "cron_unknown"}}).status, 404);

  // A deleted connection: the schedule's run fails with a clear message.
  service_.post("/api/connections/delete", {{"id", "conn_down"}});
  const std::string id = service_.get("/api/cron/jobs").json()["jobs"][0]["id"];
  Json orphan = service_.post("/api/cron/run", {{"id", id}}).json();
  EXPECT_NE(orphan.value("error", std::string()).find("no longer exists"), std::string::npos) << orphan.dump();
  EXPECT_EQ(service_.post("/api/cron/delete", {{"id", id}}).json()["success"], true);
  EXPECT_TRUE(service_.get("/api/cron/jobs").json()["jobs"].empty());
}

}  // namespace
}  // namespace zorva
