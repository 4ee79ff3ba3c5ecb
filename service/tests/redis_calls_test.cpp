// The Redis calls against the real servers the test script starts (skipped when none was started).
// Every write is read back through hiredis directly, never through the service's own code.
#include "db/redis/redis_session.h"
#include "support.h"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace zorva;
using namespace zorva::test;

namespace {

// A plain hiredis connection to the open test server.
class RawRedis {
 public:
  RawRedis(const RedisServers& server, int db) {
    context_ = redisConnect(server.host.c_str(), server.port);
    if (context_ && !context_->err) run({"SELECT", std::to_string(db)});
  }
  ~RawRedis() {
    if (context_) redisFree(context_);
  }
  // The reply as text (strings, status, errors), its integer, or its elements joined by '|'.
  std::string run(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context_, static_cast<int>(args.size()), argv.data(), lengths.data()));
    if (!reply) return "<io error>";
    std::string out;
    if (reply->type == REDIS_REPLY_INTEGER) {
      out = std::to_string(reply->integer);
    } else if (reply->type == REDIS_REPLY_ARRAY) {
      for (size_t i = 0; i < reply->elements; ++i)
        out += (i ? "|" : "") + std::string(reply->element[i]->str, reply->element[i]->len);
    } else if (reply->str) {
      out.assign(reply->str, reply->len);
    }
    freeReplyObject(reply);
    return out;
  }
  long long integer(const std::vector<std::string>& args) { return std::stoll(run(args)); }

 private:
  redisContext* context_ = nullptr;
};

class RedisCalls : public SharedService<RedisCalls> {
 public:
  static bool service_wanted() { return test_redis().available(); }

 protected:
  void SetUp() override {
    server_ = test_redis();
    if (!server_.available()) GTEST_SKIP() << "no Redis server (ZORVA_TEST_REDIS_PORT unset)";
  }
  // One of the manager's calls on database `db` of the open server; `extra` fills the rest of the body.
  HttpResult call(const std::string& route, int db, Json extra = Json::object()) {
    extra["connection"] = server_.profile();
    extra["db"] = db;
    return service_->post("/api/redis/" + route, extra);
  }
  Json ok(const std::string& route, int db, Json extra = Json::object()) {
    HttpResult result = call(route, db, std::move(extra));
    Json reply = result.json();
    EXPECT_EQ(result.status, 200) << route << ": " << result.body;
    EXPECT_EQ(reply.value("success", false), true) << route << ": " << result.body;
    return reply;
  }
  Json entry_of(int db, const std::string& pattern, const std::string& key) {
    const Json listed = ok("keys", db, {{"pattern", pattern}, {"limit", 1000}});
    for (const auto& entry : listed["keys"])
      if (entry["key"] == key) return entry;
    return Json();
  }

  RedisServers server_;
};

TEST_F(RedisCalls, EveryTypeIsWrittenReadTimedAndDeleted) {
  const int db = 1;
  RawRedis raw(server_, db);
  struct Case {
    std::string type;
    Json value;          // as the manager sends it
    Json expected;       // `value` of /redis/get
    std::string stored;  // what redis-cli reads back
    std::vector<std::string> read;
  };
  const std::vector<Case> cases = {
      {"string", "{\"a\": 1}", "{\"a\": 1}", "{\"a\": 1}", {"GET"}},
      {"hash", Json{{"name", "Ayu"}, {"age", 30}}, Json{{"name", "Ayu"}, {"age", "30"}}, "Ayu", {"HGET", "@", "name"}},
      {"list", "[\"b\", \"a\", \"b\"]", Json::array({"b", "a", "b"}), "b|a|b", {"LRANGE", "@", "0", "-1"}},
      {"list", "plain text", Json::array({"plain text"}), "plain text", {"LRANGE", "@", "0", "-1"}},
      {"set", "[\"x\"]", Json::array({"x"}), "x", {"SMEMBERS"}},
      {"zset",
       "[{\"member\": \"low\", \"score\": 1.5}, {\"member\": \"high\", \"score\": 9}]",
       Json::array({Json{{"member", "low"}, {"score", 1.5}}, Json{{"member", "high"}, {"score", 9}}}),
       "low|1.5|high|9",
       {"ZRANGE", "@", "0", "-1", "WITHSCORES"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string key = "ops:" + c.type + ":" + std::to_string(i);
    SCOPED_TRACE(key);
    std::vector<std::string> read = c.read;
    if (read.size() == 1) read.push_back("@");
    for (auto& arg : read)
      if (arg == "@") arg = key;

    // set without expiry, read back by the client and by the service
    ok("set", db, {{"key", key}, {"type", c.type}, {"value", c.value}, {"ttlSec", -1}});
    EXPECT_EQ(raw.run({"TYPE", key}), c.type);
    EXPECT_EQ(raw.run(read), c.stored);
    EXPECT_EQ(raw.integer({"TTL", key}), -1);
    Json got = ok("get", db, {{"key", key}});
    EXPECT_EQ(got["value"], c.expected);
    EXPECT_FALSE(got.contains("binary"));
    Json entry = entry_of(db, "ops:*", key);
    EXPECT_EQ(entry["type"], c.type);
    EXPECT_EQ(entry["ttl"], -1);

    // set again with an expiry: the value is replaced whole, the key gets its TTL
    ok("set", db, {{"key", key}, {"type", c.type}, {"value", c.value}, {"ttlSec", 100}});
    EXPECT_EQ(raw.run(read), c.stored);
    EXPECT_GT(raw.integer({"TTL", key}), 90);

    // ttl: 0 refused (the key stays), positive, then -1
    HttpResult zero = call("ttl", db, {{"key", key}, {"ttlSec", 0}});
    EXPECT_EQ(zero.status, 400);
    EXPECT_NE(zero.json()["error"].get<std::string>().find("TTL of 0 would delete the key"), std::string::npos);
    EXPECT_EQ(raw.integer({"EXISTS", key}), 1);
    EXPECT_EQ(call("ttl", db, {{"key", key}, {"ttlSec", -5}}).status, 400);
    ok("ttl", db, {{"key", key}, {"ttlSec", 50}});
    EXPECT_LE(raw.integer({"TTL", key}), 50);
    EXPECT_GT(raw.integer({"TTL", key}), 40);
    EXPECT_EQ(entry_of(db, "ops:*", key)["ttl"].get<int>() <= 50, true);
    ok("ttl", db, {{"key", key}, {"ttlSec", -1}});
    EXPECT_EQ(raw.integer({"TTL", key}), -1);

    // delete; a second delete and a read report the missing key
    ok("delete", db, {{"key", key}});
    EXPECT_EQ(raw.integer({"EXISTS", key}), 0);
    HttpResult again = call("delete", db, {{"key", key}});
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(call("get", db, {{"key", key}}).status, 404);
    EXPECT_EQ(call("ttl", db, {{"key", key}, {"ttlSec", 10}}).status, 404);
  }

  // A string save keeps a changed type from lingering: a list key written as a string becomes a string.
  raw.run({"RPUSH", "ops:retyped", "1", "2"});
  ok("set", db, {{"key", "ops:retyped"}, {"type", "string"}, {"value", "now text"}});
  EXPECT_EQ(raw.run({"GET", "ops:retyped"}), "now text");
  raw.run({"DEL", "ops:retyped"});

  // Values Redis cannot hold are refused with their reason; nothing is written.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json{{"key", "ops:bad"}, {"type", "hash"}, {"value", "not json"}}, "JSON object"},
      {Json{{"key", "ops:bad"}, {"type", "hash"}, {"value", Json::object()}}, "at least one field"},
      {Json{{"key", "ops:bad"}, {"type", "list"}, {"value", "[]"}}, "at least one item"},
      {Json{{"key", "ops:bad"}, {"type", "stream"}, {"value", "x"}}, "Unknown Redis key type"},
      {Json{{"key", ""}, {"type", "string"}, {"value", "x"}}, "key"},
  };
  for (const auto& [body, reason] : refused) {
    HttpResult result = call("set", db, body);
    EXPECT_EQ(result.status, 400) << body.dump();
    EXPECT_NE(result.json()["error"].get<std::string>().find(reason), std::string::npos) << result.body;
  }
  EXPECT_EQ(raw.integer({"EXISTS", "ops:bad"}), 0);
}

TEST_F(RedisCalls, ScanStopsAtTheLimitAndCountsTheRest) {
  const int db = 2;
  RawRedis raw(server_, db);
  raw.run({"FLUSHDB"});
  for (int start = 0; start < 1200; start += 400) {
    std::vector<std::string> mset = {"MSET"};
    for (int i = start; i < start + 400; ++i) {
      mset.push_back("bulk:" + std::to_string(i));
      mset.push_back("v");
    }
    raw.run(mset);
  }
  for (int i = 0; i < 5; ++i) raw.run({"SET", "odd:" + std::to_string(i), "v", "EX", "1000"});

  struct Case {
    std::string pattern;
    int limit;
    size_t keys;
    int total;
  };
  for (const Case& c : std::vector<Case>{{"*", 1000, 1000, 1205},
                                         {"", 200, 200, 1205},
                                         {"bulk:*", 1000, 1000, 1200},
                                         {"odd:*", 1000, 5, 5},
                                         {"none:*", 1000, 0, 0},
                                         {"*", 5000, 1205, 1205}}) {
    SCOPED_TRACE(c.pattern + " limit " + std::to_string(c.limit));
    Json reply = ok("keys", db, {{"pattern", c.pattern}, {"limit", c.limit}});
    EXPECT_EQ(reply["keys"].size(), c.keys);
    EXPECT_EQ(reply["totalCount"], c.total);
  }
  Json odd = ok("keys", db, {{"pattern", "odd:*"}})["keys"];
  ASSERT_EQ(odd.size(), 5u);
  EXPECT_EQ(odd[0]["type"], "string");
  EXPECT_GT(odd[0]["ttl"].get<int>(), 900);
  raw.run({"FLUSHDB"});
}

TEST_F(RedisCalls, LogsInWithPasswordOrAclUser) {
  if (server_.auth_port == 0) GTEST_SKIP() << "no password-protected Redis server";
  Json base = server_.profile();
  base["port"] = server_.auth_port;
  base.erase("id");
  struct Case {
    std::string user, password;
    bool works;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{"", server_.password, true, ""},
                                         {server_.acl_user, server_.acl_password, true, ""},
                                         {"", "wrong", false, "Redis login failed"},
                                         {server_.acl_user, "wrong", false, "Redis login failed"},
                                         {"", "", false, "NOAUTH"}}) {
    SCOPED_TRACE(c.user + "/" + c.password);
    Json profile = base;
    profile["user"] = c.user;
    profile["password"] = c.password;
    HttpResult test = service_->post("/api/redis/test", profile);
    Json reply = test.json();
    EXPECT_EQ(reply["success"], c.works) << test.body;
    if (c.works) {
      EXPECT_FALSE(reply["version"].get<std::string>().empty());
      EXPECT_EQ(reply["message"], "Connection OK! (Redis " + reply["version"].get<std::string>() + ")");
      // the sidebar's Ping asks the general test route, which answers the same for Redis
      EXPECT_EQ(service_->post("/api/connections/test", profile).json()["version"], reply["version"]);
      // and a real call through the same login
      HttpResult keys = service_->post("/api/redis/keys", Json{{"connection", profile}, {"db", 0}});
      EXPECT_EQ(keys.json()["success"], true) << keys.body;
    } else {
      EXPECT_NE(reply["error"].get<std::string>().find(c.error), std::string::npos) << test.body;
    }
  }
}

TEST_F(RedisCalls, BadInputGetsClearErrors) {
  const int db = 4;
  RawRedis raw(server_, db);

  // A key deleted between listing and reading.
  raw.run({"SET", "gone:1", "v"});
  ASSERT_FALSE(entry_of(db, "gone:*", "gone:1").is_null());
  raw.run({"DEL", "gone:1"});
  HttpResult gone = call("get", db, {{"key", "gone:1"}});
  EXPECT_EQ(gone.status, 404);
  EXPECT_NE(gone.json()["error"].get<std::string>().find("does not exist"), std::string::npos);

  // A key name with spaces and unicode goes through every call unchanged.
  const std::string odd = "user 1:ñandú 🦆 \"q\"";
  ok("set", db, {{"key", odd}, {"type", "string"}, {"value", "héllo ✓"}});
  EXPECT_EQ(raw.run({"GET", odd}), "héllo ✓");
  EXPECT_FALSE(entry_of(db, "user 1:*", odd).is_null());
  EXPECT_EQ(ok("get", db, {{"key", odd}})["value"], "héllo ✓");
  ok("delete", db, {{"key", odd}});
  EXPECT_EQ(raw.integer({"EXISTS", odd}), 0);

  // A list of 100,000 items is read up to the cap, and the reply says so.
  for (int start = 0; start < 100000; start += 10000) {
    std::vector<std::string> push = {"RPUSH", "big:list"};
    for (int i = start; i < start + 10000; ++i) push.push_back(std::to_string(i));
    raw.run(push);
  }
  Json big = ok("get", db, {{"key", "big:list"}});
  EXPECT_EQ(big["truncated"], true);
  EXPECT_EQ(big["total"], 100000);
  EXPECT_EQ(big["shown"], 10000);
  ASSERT_EQ(big["value"].size(), 10000u);
  EXPECT_EQ(big["value"][9999], "9999");
  raw.run({"DEL", "big:list"});

  // A key and a value that are not valid UTF-8: shown escaped, marked binary, reachable by hex.
  const std::string bin_key = std::string("bin:\xff\xfe", 6), bin_value = std::string(
                                                                  "\x00\x01"
                                                                  "ab\\\xff",
                                                                  6);
  raw.run({"SET", bin_key, bin_value});
  Json entry = ok("keys", db, {{"pattern", "bin:*"}})["keys"][0];
  EXPECT_EQ(entry["key"], "bin:\\xff\\xfe");
  EXPECT_EQ(entry["binary"], true);
  EXPECT_EQ(entry["keyHex"], "62696e3afffe");
  EXPECT_EQ(call("get", db, {{"key", "bin:\\xff\\xfe"}}).status, 404);  // the escaped text is not the key
  Json bin = ok("get", db, {{"key", "bin:\\xff\\xfe"}, {"keyHex", "62696e3afffe"}});
  EXPECT_EQ(bin["value"], "\\x00\\x01ab\\\\\\xff");
  EXPECT_EQ(bin["binary"], true);
  ok("ttl", db, {{"keyHex", "62696e3afffe"}, {"ttlSec", 300}});
  EXPECT_GT(raw.integer({"TTL", bin_key}), 200);
  EXPECT_EQ(raw.run({"GET", bin_key}), bin_value);  // untouched
  EXPECT_EQ(call("get", db, {{"keyHex", "6x"}}).status, 400);
  ok("delete", db, {{"keyHex", "62696e3afffe"}});
  EXPECT_EQ(raw.integer({"EXISTS", bin_key}), 0);

  // A database index the server does not have.
  HttpResult range = call("keys", 99);
  EXPECT_EQ(range.status, 400);
  EXPECT_NE(range.json()["error"].get<std::string>().find("Database index 99 is out of range"), std::string::npos)
      << range.body;
  EXPECT_EQ(call("keys", -1).status, 400);
  // The test reads the profile's default index; the manager's calls name their own and ignore it.
  Json odd_default = server_.profile();
  odd_default["database"] = "db3";
  EXPECT_EQ(service_->post("/api/redis/test", odd_default).status, 400);
  odd_default["database"] = "99";
  EXPECT_NE(service_->post("/api/redis/test", odd_default).json()["error"].get<std::string>().find("out of range"),
            std::string::npos);
  EXPECT_EQ(service_->post("/api/redis/keys", Json{{"connection", odd_default}, {"db", db}}).json()["success"], true);
  EXPECT_EQ(call("get", db).status, 400);  // no key

  // Nothing listening, and a server that is not Redis.
  Json closed = server_.profile();
  closed["port"] = free_port();
  HttpResult refused = service_->post("/api/redis/test", closed);
  EXPECT_EQ(refused.json()["success"], false);
  EXPECT_NE(refused.json()["error"].get<std::string>().find("Cannot connect to Redis"), std::string::npos)
      << refused.body;

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
  std::thread http_like([listener] {
    int client = accept(listener, nullptr, nullptr);
    if (client < 0) return;
    const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    (void)!write(client, answer, sizeof answer - 1);
    char buffer[256];
    (void)!read(client, buffer, sizeof buffer);
    close(client);
  });
  Json not_redis = server_.profile();
  not_redis["port"] = ntohs(addr.sin_port);
  HttpResult wrong = service_->post("/api/redis/test", not_redis);
  http_like.join();
  close(listener);
  EXPECT_EQ(wrong.json()["success"], false);
  EXPECT_NE(wrong.json()["error"].get<std::string>().find("does not answer as Redis"), std::string::npos) << wrong.body;

  // Profiles this build cannot serve safely.
  Json tls = server_.profile();
  tls["ssl"] = true;
  EXPECT_EQ(service_->post("/api/redis/test", tls).status, 501);
  Json sql = server_.profile();
  sql["type"] = "mysql";
  EXPECT_EQ(service_->post("/api/redis/keys", Json{{"connection", sql}, {"db", 0}}).status, 400);
}

TEST_F(RedisCalls, FlushEmptiesOnlyItsDatabaseAndInfoReadsTheServer) {
  RawRedis five(server_, 5), six(server_, 6);
  five.run({"MSET", "f:1", "a", "f:2", "b"});
  six.run({"SET", "keep", "me"});
  ok("flush", 5);
  EXPECT_EQ(five.integer({"DBSIZE"}), 0);
  EXPECT_EQ(six.run({"GET", "keep"}), "me");
  six.run({"DEL", "keep"});

  Json info = ok("info", 0)["info"];
  EXPECT_FALSE(info["version"].get<std::string>().empty());
  EXPECT_FALSE(info["usedMemoryHuman"].get<std::string>().empty());
  EXPECT_GE(info["connectedClients"].get<int>(), 1);
  EXPECT_NE(info["rawInfo"].get<std::string>().find("redis_version:"), std::string::npos);
}

// JSON text nested far too deep, given as a value to split into items or fields, is refused with a
// clear error before anything walks it (it once overflowed the service's stack); nothing is written.
TEST_F(RedisCalls, DeeplyNestedValueTextIsRefused) {
  const int db = 9;
  RawRedis raw(server_, db);
  const int deep = 100000;
  const std::string arrays = std::string(deep, '[') + std::string(deep, ']');
  std::string objects;
  for (int i = 0; i < deep; ++i) objects += "{\"a\":";
  objects += "1" + std::string(deep, '}');
  struct Case {
    const char* type;
    std::string value;
  };
  for (const Case& c : {Case{"list", arrays}, Case{"set", arrays}, Case{"zset", arrays}, Case{"hash", objects},
                        Case{"list", std::string(deep, '[')}}) {
    SCOPED_TRACE(std::string(c.type) + " of " + std::to_string(c.value.size()) + " bytes");
    HttpResult reply = call("set", db, {{"key", "deep:value"}, {"type", c.type}, {"value", c.value}});
    EXPECT_EQ(reply.status, 400) << reply.body.substr(0, 300);
    EXPECT_NE(reply.json().value("error", std::string()).find("nested deeper than 256 levels"), std::string::npos)
        << reply.body.substr(0, 300);
    EXPECT_EQ(raw.integer({"EXISTS", "deep:value"}), 0);
  }
  // Text that only looks like JSON (a number beyond a double) is one element, or not a hash.
  ok("set", db, {{"key", "deep:value"}, {"type", "list"}, {"value", "[1e999]"}});
  EXPECT_EQ(ok("get", db, {{"key", "deep:value"}})["value"], Json::array({"[1e999]"}));
  ok("delete", db, {{"key", "deep:value"}});
  HttpResult hash = call("set", db, {{"key", "deep:value"}, {"type", "hash"}, {"value", "{\"a\": 1e999}"}});
  EXPECT_EQ(hash.status, 400) << hash.body;
  EXPECT_NE(hash.json().value("error", std::string()).find("must be a JSON object"), std::string::npos) << hash.body;
  // Nesting within the limit still splits into items as before.
  ok("set", db, {{"key", "deep:value"}, {"type", "list"}, {"value", "[[[1]], \"b\"]"}});
  EXPECT_EQ(ok("get", db, {{"key", "deep:value"}})["value"], Json::array({"[[1]]", "b"}));
  ok("delete", db, {{"key", "deep:value"}});
}

// Writes and flushes leave audit records naming the key (never the profile's password); reads leave none.
TEST_F(RedisCalls, WritesAndFlushesAreAudited) {
  ok("set", 7, {{"key", "audited:key"}, {"type", "string"}, {"value", "v"}});
  ok("get", 7, {{"key", "audited:key"}});
  ok("flush", 7);
  const HttpResult listed = service_->get("/api/audit/logs?limit=1000");
  const Json logs = listed.json()["logs"];
  auto find = [&](const std::string& action) {
    for (const auto& r : logs)
      if (r.value("action", "") == action) return r;
    return Json::object();
  };
  const Json set = find("REDIS SET");
  EXPECT_EQ(set.value("category", ""), "CACHE") << logs.dump(1);
  EXPECT_EQ(set.value("target", ""), "audited:key");
  EXPECT_EQ(set.value("database", ""), "7");
  EXPECT_EQ(find("REDIS FLUSHDB").value("category", ""), "DANGER");
  EXPECT_TRUE(find("REDIS GET").empty());
  if (!server_.profile().value("password", "").empty()) {
    EXPECT_EQ(listed.body.find(server_.profile()["password"].get<std::string>()), std::string::npos);
  }
}

// Which bytes travel as JSON text unchanged, and how the others are shown.
TEST(RedisText, Utf8CheckAndEscapes) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"plain \\ text", true, "plain \\ text"},
      {"ñandú 🦆", true, "ñandú 🦆"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},  // NUL is valid UTF-8; JSON escapes it
      {"\xff", false, "\\xff"},
      {"\xc3", false, "\\xc3"},                             // cut two-byte sequence
      {"\xc0\xaf", false, "\\xc0\\xaf"},                    // overlong '/'
      {"\xe0\x80\xaf", false, "\\xe0\\x80\\xaf"},           // overlong three-byte form
      {"\xed\xa0\x80", false, "\\xed\\xa0\\x80"},           // UTF-16 surrogate
      {"\xf4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xf0\x9f\xa6", false, "\\xf0\\x9f\\xa6"},           // cut four-byte sequence
      {"a\\\xff", false, "a\\\\\\xff"},                     // backslash doubled once escaping is on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(redis::to_hex(c.bytes));
    EXPECT_EQ(redis::valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(redis::escape_bytes(c.bytes), c.shown);
  }
  const std::string raw("\x00\xffk", 3);
  EXPECT_EQ(redis::from_hex(redis::to_hex(raw)), raw);
  EXPECT_THROW(redis::from_hex("abc"), BadRequest);
  EXPECT_THROW(redis::from_hex("zz"), BadRequest);
}

}  // namespace
