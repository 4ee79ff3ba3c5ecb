// Two saved profiles that differ in one field that changes where a statement goes (file, database,
// user, port, TLS, Redis index, the SSH tunnel) must never share a session, a client or a tunnel: after
// a request on the first profile, a request on the second runs on the second's own target, and the
// first still runs on its own after that. One table of cases over every engine, through the real
// service; what each request reached is read from the engine itself (current database, current user,
// the file's own marker, a key seen or not).
#include "support.h"
#include "support_ssh.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

using namespace zorva;
using namespace zorva::test;

namespace {

std::string random_suffix() { return std::to_string(std::random_device{}() % 1000000); }

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a request on a profile reached: a value read on the engine, or "error: …".
using Probe = std::function<std::string(Service&, const Json& profile)>;

struct KeyCase {
  std::string name;
  Json first, second;
  Probe probe;
  std::string first_reaches, second_reaches;  // a part of each probe's answer ("error" for a refusal)
};

// The first row's single value of a query, as text.
Probe query_value(const std::string& sql, const std::string& database) {
  return [sql, database](Service& service, const Json& profile) -> std::string {
    const Json reply = service.query(profile, sql, database);
    if (!reply.value("success", false)) return "error: " + reply.value("error", std::string("?"));
    const Json& row = reply["rows"][0];
    const Json& value = row.begin().value();
    return value.is_string() ? value.get<std::string>() : value.dump();
  };
}

// The Redis keys of `db` matching the case's key, as the key manager lists them.
Probe redis_keys(const std::string& key, int db) {
  return [key, db](Service& service, const Json& profile) -> std::string {
    const Json reply = service.post("/api/redis/keys", {{"connection", profile}, {"db", db}, {"pattern", key}}).json();
    if (!reply.value("success", false)) return "error: " + reply.value("error", std::string("?"));
    return reply.dump();
  };
}

Probe redis_test() {
  return [](Service& service, const Json& profile) -> std::string {
    const Json reply = service.post("/api/redis/test", profile).json();
    return reply.value("success", false) ? "ok " + reply.value("version", std::string())
                                         : "error: " + reply.value("error", std::string("?"));
  };
}

Probe mongo_databases() {
  return [](Service& service, const Json& profile) -> std::string {
    const Json reply = service.post("/api/mongo/databases", profile).json();
    return reply.value("success", false) ? "ok" : "error: " + reply.value("error", std::string("?"));
  };
}

Json with(Json profile, const Json& change) {
  for (const auto& [field, value] : change.items()) profile[field] = value;
  return profile;
}

class ProfileKeys : public SharedService<ProfileKeys> {
 protected:
  // Runs the probes first, second, first, second: each answer must come from that profile's own target.
  void check(const KeyCase& c) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 2; ++round) {
      const std::string first = c.probe(*service_, c.first);
      EXPECT_NE(first.find(c.first_reaches), std::string::npos) << "first profile, round " << round << ": " << first;
      const std::string second = c.probe(*service_, c.second);
      EXPECT_NE(second.find(c.second_reaches), std::string::npos)
          << "second profile, round " << round << ": " << second;
    }
  }
};

TEST_F(ProfileKeys, SqliteFilesDoNotShareSessions) {
  TempDir dir;
  const auto a = make_sqlite_file(dir.path(), "a.sqlite",
                                  "CREATE TABLE marker (name TEXT); INSERT INTO marker VALUES ('file a');");
  const auto b = make_sqlite_file(dir.path(), "b.sqlite",
                                  "CREATE TABLE marker (name TEXT); INSERT INTO marker VALUES ('file b');");
  const Json base = {{"name", "file"}, {"type", "sqlite"}, {"database", "main"}};
  check({"sqlite file", with(base, {{"filePath", a.string()}}), with(base, {{"filePath", b.string()}}),
         query_value("SELECT name FROM marker", "main"), "file a", "file b"});
}

TEST_F(ProfileKeys, MariaDbDatabaseUserAndTls) {
  const MariaDb maria = test_mariadb();
  if (!maria.available()) GTEST_SKIP() << engine(EngineId::MariaDb).unavailable;
  const std::string suffix = random_suffix();
  const std::string one = "zk_one_" + suffix, two = "zk_two_" + suffix, user = "zk_user_" + suffix;
  const std::string password = "pw-" + suffix;
  maria.client("CREATE DATABASE `" + one + "`; CREATE DATABASE `" + two + "`; CREATE USER '" + user +
               "'@'%' IDENTIFIED BY '" + password + "'; GRANT SELECT ON `" + one + "`.* TO '" + user + "'@'%';");
  Json base = maria.profile(one);
  base.erase("id");
  // The front end's query tab names no database on MariaDB until one is chosen: the profile's own is used.
  const Probe database = query_value("SELECT DATABASE() AS d", "");
  check({"database", base, with(base, {{"database", two}}), database, one, two});
  check({"user", base, with(base, {{"user", user}, {"password", password}}),
         query_value("SELECT CURRENT_USER() AS u", ""), maria.user + "@", user + "@"});
  // TLS on: the server's certificate is not trusted by the system, so the connection must fail rather than
  // reuse the plain one.
  check({"tls", base, with(base, {{"ssl", true}}), database, one, "error"});
  maria.client("DROP DATABASE `" + one + "`; DROP DATABASE `" + two + "`; DROP USER '" + user + "'@'%';");
}

TEST_F(ProfileKeys, PostgresDatabaseUserPortAndTls) {
  const Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << engine(EngineId::Postgres).unavailable;
  const std::string suffix = random_suffix();
  const std::string one = "zk_one_" + suffix, two = "zk_two_" + suffix, role = "zk_role_" + suffix;
  const std::string password = "pw-" + suffix;
  pg.psql("CREATE DATABASE " + one);
  pg.psql("CREATE DATABASE " + two);
  pg.psql("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
  Json base = with(pg.profile(), {{"database", one}});
  base.erase("id");
  // A query tab sends the schema it works in ("public"); the profile picks the database.
  const Probe database = query_value("SELECT current_database() AS d", "public");
  check({"database", base, with(base, {{"database", two}}), database, one, two});
  check({"database, no schema named", base, with(base, {{"database", two}}),
         query_value("SELECT current_database() AS d", ""), one, two});
  check({"user", base, with(base, {{"user", role}, {"password", password}}),
         query_value("SELECT current_user AS u", "public"), pg.user, role});
  check({"port", base, with(base, {{"port", free_port()}}), database, one, "error"});
  check({"tls", base, with(base, {{"ssl", true}}), database, one, "error"});
  // The whole set of calls, not only /query: the schema objects of two databases' `public` differ.
  const std::string in_two = "CREATE TABLE only_in_two (id int)";
  EXPECT_TRUE(service_->query(with(base, {{"database", two}}), in_two, "public").value("success", false));
  auto objects = [&](const Json& profile) {
    return service_->post("/api/schema/objects", {{"connection", profile}, {"database", "public"}}).json().dump();
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(objects(base).find("only_in_two"), std::string::npos) << objects(base);
    EXPECT_NE(objects(with(base, {{"database", two}})).find("only_in_two"), std::string::npos);
  }
  // Sessions the service still holds keep the databases in use: force them closed.
  for (const auto& db : {one, two}) pg.psql("DROP DATABASE " + db + " WITH (FORCE)");
  pg.psql("DROP ROLE " + role);
}

// The same SSH login forwarding to the same server: the database decides where statements go.
TEST_F(ProfileKeys, PostgresThroughOneTunnelKeepsTheDatabases) {
  const Postgres pg = test_postgres();
  if (!pg.available()) GTEST_SKIP() << engine(EngineId::Postgres).unavailable;
  const std::string ssh_port = test_env("ZORVA_TEST_SSH_PORT");
  if (ssh_port.empty()) GTEST_SKIP() << "no sshd (ZORVA_TEST_SSH_PORT unset)";
  trust_test_sshd(*service_);
  const std::string suffix = random_suffix();
  const std::string one = "zk_tun_one_" + suffix, two = "zk_tun_two_" + suffix;
  pg.psql("CREATE DATABASE " + one);
  pg.psql("CREATE DATABASE " + two);
  Json base = with(pg.profile(), {{"database", one},
                                  {"useSsh", true},
                                  {"sshHost", test_env("ZORVA_TEST_SSH_HOST", "127.0.0.1")},
                                  {"sshPort", std::stoi(ssh_port)},
                                  {"sshUsername", test_env("ZORVA_TEST_SSH_USER")},
                                  {"sshPrivateKey", slurp(test_env("ZORVA_TEST_SSH_KEY"))}});
  base.erase("id");
  check({"database through ssh", base, with(base, {{"database", two}}),
         query_value("SELECT current_database() AS d", "public"), one, two});
  // The same database reached directly and through the tunnel: both answer, each on its own way there.
  Json direct = base;
  direct["useSsh"] = false;
  check({"tunnel on and off", direct, base, query_value("SELECT current_database() AS d", "public"), one, one});
  for (const auto& db : {one, two}) pg.psql("DROP DATABASE " + db + " WITH (FORCE)");
}

TEST_F(ProfileKeys, RedisIndexAndServer) {
  const RedisServers redis = test_redis();
  if (!redis.available()) GTEST_SKIP() << "no Redis test server";
  const std::string key = "zk:key:" + random_suffix();
  const Json first = redis.profile(2), second = redis.profile(5);
  const Json set =
      service_->post("/api/redis/set", {{"connection", first}, {"db", 2}, {"key", key}, {"value", "in two"}}).json();
  ASSERT_TRUE(set.value("success", false)) << set.dump();
  // Each profile's key manager on its own index: the key is in 2 only.
  check({"index", first, second,
         [&](Service& service, const Json& profile) {
           return redis_keys(key, profile == first ? 2 : 5)(service, profile);
         },
         key, "\"keys\":[]"});
  // The open server and the one that asks for a password, on the same host.
  check({"port", first, with(first, {{"port", redis.auth_port}}), redis_test(), "ok", "error"});
  service_->post("/api/redis/delete", {{"connection", first}, {"db", 2}, {"key", key}});
}

TEST_F(ProfileKeys, MongoLogins) {
  const std::string port = test_env("ZORVA_TEST_MONGO_PORT");
  if (port.empty()) GTEST_SKIP() << "no MongoDB test server (ZORVA_TEST_MONGO_PORT unset)";
  const Json first = {{"name", "Mongo fixture"},
                      {"type", "mongodb"},
                      {"host", test_env("ZORVA_TEST_MONGO_HOST", "127.0.0.1")},
                      {"port", std::stoi(port)},
                      {"user", test_env("ZORVA_TEST_MONGO_USER")},
                      {"password", test_env("ZORVA_TEST_MONGO_PASSWORD")},
                      {"authSource", "admin"}};
  check({"password", first, with(first, {{"password", "wrong"}}), mongo_databases(), "ok", "error"});
  check({"port", first, with(first, {{"port", free_port()}}), mongo_databases(), "ok", "error"});
}

}  // namespace

// A session the server ended while it sat idle in the service (a terminated backend, a KILL, a restart)
// is not handed to the next request: that request opens a new one and runs.
TEST_F(ProfileKeys, SessionsTheServerEndedAreNotReused) {
  const Postgres pg = test_postgres();
  const MariaDb maria = test_mariadb();
  if (!pg.available() && !maria.available()) GTEST_SKIP() << "no database server";
  const std::string suffix = random_suffix();
  if (pg.available()) {
    const std::string db = "zk_ended_" + suffix;
    pg.psql("CREATE DATABASE " + db);
    Json profile = with(pg.profile(), {{"database", db}});
    profile.erase("id");
    const Probe probe = query_value("SELECT current_database() AS d", "public");
    ASSERT_EQ(probe(*service_, profile), db);
    const std::string sessions = "FROM pg_stat_activity WHERE datname = '" + db + "'";
    pg.psql("SELECT pg_terminate_backend(pid) " + sessions);
    // The backend ends a moment after the call returns.
    for (int i = 0; i < 100 && pg.psql("SELECT count(*) " + sessions).at(0).at(0) != "0"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(probe(*service_, profile), db) << "request " << i << " after the end";
    pg.psql("DROP DATABASE " + db + " WITH (FORCE)");
  }
  if (maria.available()) {
    const std::string db = "zk_ended_" + suffix;
    maria.client("CREATE DATABASE `" + db + "`");
    Json profile = maria.profile(db);
    profile.erase("id");
    const Probe probe = query_value("SELECT DATABASE() AS d", "");
    ASSERT_EQ(probe(*service_, profile), db);
    const std::string sessions = "FROM information_schema.PROCESSLIST WHERE db = '" + db + "'";
    for (const auto& row : maria.client("SELECT id " + sessions)) maria.client("KILL " + row.at(0));
    for (int i = 0; i < 100 && maria.client("SELECT count(*) " + sessions).at(0).at(0) != "0"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(probe(*service_, profile), db) << "request " << i << " after the end";
    maria.client("DROP DATABASE `" + db + "`");
  }
}
