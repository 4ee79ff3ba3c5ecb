// The service as another local program meets it: without the per-launch token nothing answers; hostile
// bodies and clients that hold connections are refused without harming the service.
#include "support.h"

#include "common/json.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace zorva;
using namespace zorva::test;
namespace fs = std::filesystem;

namespace {

// Everything the peer sends until it closes (or `seconds` pass).
std::string read_until_closed(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string all;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    all.append(buffer, static_cast<size_t>(n));
  }
  return all;
}

// One whole reply on a kept-alive connection: its head, then as many body bytes as it announces.
std::string read_one_reply(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string reply;
  char c;
  while (reply.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) reply += c;
  std::size_t length = 0;
  if (auto at = reply.find("Content-Length: "); at != std::string::npos) length = std::stoul(reply.substr(at + 16));
  std::string body(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::recv(fd, body.data() + got, length - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return reply + body.substr(0, got);
}

std::string hmac_hex(const std::string& key, const std::string& message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac, &length);
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += "0123456789abcdef"[mac[i] >> 4];
    hex += "0123456789abcdef"[mac[i] & 15];
  }
  return hex;
}

const std::string kChallenge(64, 'a');

struct TokenCase {
  const char* label;
  std::string method;
  std::string target;
  Headers headers;
  int status;
  std::string error_part;
};

TEST(ServiceToken, EveryCallNeedsTheToken) {
  Service service(std::map<std::string, std::string>{{"ZORVA_ALLOWED_ORIGINS", "http://127.0.0.1:45678"}});
  const std::string right = test_token();
  const std::string wrong = std::string(right.rbegin(), right.rend());
  const std::vector<TokenCase> cases = {
      {"no token", "GET", "/api/connections", {{"Authorization", ""}}, 401, "no service token"},
      {"no token, page origin",
       "GET",
       "/api/connections",
       {{"Authorization", ""}, {"Origin", "zorva://localhost"}},
       401,
       "no service token"},
      {"wrong token", "GET", "/api/connections", {{"Authorization", "Bearer " + wrong}}, 401, "wrong"},
      {"token cut short",
       "GET",
       "/api/connections",
       {{"Authorization", "Bearer " + right.substr(0, 63)}},
       401,
       "wrong"},
      {"another scheme", "GET", "/api/connections", {{"Authorization", "Basic " + right}}, 401, "no service token"},
      {"no token on a write", "POST", "/api/saved-queries", {{"Authorization", ""}}, 401, "no service token"},
      {"no token on an unknown call", "GET", "/api/no-such-call", {{"Authorization", ""}}, 401, "no service token"},
      {"right token", "GET", "/api/connections", {{"Authorization", "Bearer " + right}}, 200, ""},
      // The token is never taken from an address, not even on a download link (links carry tickets).
      {"token in the address of a JSON call",
       "GET",
       "/api/connections?token=" + right,
       {{"Authorization", ""}},
       401,
       "never taken from an address"},
      {"token in the address of a download",
       "GET",
       "/api/audit/download?token=" + right,
       {{"Authorization", ""}},
       401,
       "never taken from an address"},
      {"token in the address of a job's file",
       "GET",
       "/api/jobs/job_x/download?token=" + right,
       {{"Authorization", ""}},
       401,
       "never taken from an address"},
      {"token in the address of a write",
       "POST",
       "/api/saved-queries?token=" + right,
       {{"Authorization", ""}},
       401,
       "never taken from an address"},
      {"preflight needs none",
       "OPTIONS",
       "/api/query",
       {{"Authorization", ""}, {"Origin", "zorva://localhost"}},
       204,
       ""},
      {"foreign page still gets 403 first",
       "GET",
       "/api/connections",
       {{"Authorization", ""}, {"Origin", "http://evil.example"}},
       403,
       "Origin not allowed"},
      {"bad challenge", "GET", "/api/auth/proof?challenge=xyz", {{"Authorization", ""}}, 400, "challenge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResult reply = http_request(service.port(), c.method, c.target,
                                    c.method == "POST" ? "{\"name\":\"x\",\"sql\":\"SELECT 1\"}" : "", c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (!c.error_part.empty()) {
      EXPECT_EQ(reply.json().value("success", true), false) << reply.body;
      EXPECT_NE(reply.json().value("error", std::string()).find(c.error_part), std::string::npos) << reply.body;
    }
    if (c.status == 401) {
      EXPECT_EQ(reply.headers["www-authenticate"], "Bearer");
    }
  }
  // The page can read why it was refused.
  HttpResult refused = http_request(service.port(), "GET", "/api/connections", "",
                                    {{"Authorization", ""}, {"Origin", "zorva://localhost"}});
  EXPECT_EQ(refused.headers["access-control-allow-origin"], "zorva://localhost");
  // Nothing was written by the refused calls.
  EXPECT_EQ(service.get("/api/saved-queries").json()["queries"].size(), 0u);
}

TEST(ServiceToken, ProvesTheTokenWithoutRevealingIt) {
  Service service;
  HttpResult reply =
      http_request(service.port(), "GET", "/api/auth/proof?challenge=" + kChallenge, "", {{"Authorization", ""}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["proof"], hmac_hex(test_token(), "zorvasql-backend proof:" + kChallenge));
  EXPECT_EQ(reply.body.find(test_token()), std::string::npos);
  HttpResult other = http_request(service.port(), "GET", "/api/auth/proof?challenge=" + std::string(64, 'b'), "",
                                  {{"Authorization", ""}});
  EXPECT_NE(other.json()["proof"], reply.json()["proof"]);
}

TEST(ServiceToken, TokenFileMustBeOwnerOnlyAndWellFormed) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string content;
    fs::perms perms;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"readable by others", test_token() + "\n", fs::perms::owner_read | fs::perms::others_read, "chmod 600"},
      {"readable by the group", test_token(), fs::perms::owner_read | fs::perms::group_read, "chmod 600"},
      {"not a token", "hello\n", fs::perms::owner_read, "hex digits"},
      {"empty", "", fs::perms::owner_read, "hex digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = dir.path() / "token";
    fs::remove(file);
    std::ofstream(file) << c.content;
    fs::permissions(file, c.perms);
    auto [code, output] = run_service_to_exit({{"PORT", std::to_string(free_port())},
                                               {"ZORVA_DATA_DIR", (dir.path() / "data").string()},
                                               {"ZORVA_TOKEN_FILE", file.string()}},
                                              20);
    EXPECT_EQ(code, 2) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
  auto [code, output] = run_service_to_exit({{"PORT", std::to_string(free_port())},
                                             {"ZORVA_DATA_DIR", (dir.path() / "data").string()},
                                             {"ZORVA_TOKEN_FILE", (dir.path() / "missing").string()}},
                                            20);
  EXPECT_EQ(code, 2);
  EXPECT_NE(output.find("cannot read the token file"), std::string::npos) << output;
}

TEST(ServiceToken, StandaloneServiceMakesItsOwnTokenFileAndKeepsIt) {
  TempDir runtime;
  fs::permissions(runtime.path(), fs::perms::owner_all);
  // No token file named: the service uses this user's default file for its port.
  std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", runtime.path().string()}, {"ZORVA_TOKEN_FILE", ""}};
  const fs::path expected = runtime.path() / "zorvasql-studio";
  std::string first;
  {
    Service service(env);
    const fs::path file = expected / ("service-" + std::to_string(service.port()) + ".token");
    ASSERT_TRUE(fs::exists(file)) << service.output();
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::stat(expected.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream(file) >> first;
    EXPECT_EQ(
        http_request(service.port(), "GET", "/api/connections", "", {{"Authorization", "Bearer " + first}}).status,
        200);
    EXPECT_EQ(http_request(service.port(), "GET", "/api/connections").status, 401);  // the test token is not this one
    EXPECT_NE(service.output().find(file.string()), std::string::npos);
  }
}

TEST(ServiceToken, DevelopmentOriginsOnlyWithTheDevelopmentSetting) {
  for (const bool development : {false, true}) {
    SCOPED_TRACE(development ? "ZORVA_DEV=1" : "no setting");
    Service service(development ? std::map<std::string, std::string>{{"ZORVA_DEV", "1"}}
                                : std::map<std::string, std::string>{});
    for (const std::string origin : {"http://localhost:5173", "http://127.0.0.1:5173"}) {
      HttpResult reply = http_request(service.port(), "GET", "/api/connections", "", {{"Origin", origin}});
      EXPECT_EQ(reply.status, development ? 200 : 403) << origin << ": " << reply.body;
    }
  }
}

TEST(JsonDepth, DeepNestingIsRefusedBeforeParsing) {
  struct Case {
    const char* label;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"at the limit", std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), true},
      {"one deeper", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), false},
      {"a million unclosed", std::string(1'000'000, '['), false},
      {"objects count too",
       [] {
         std::string s;
         for (int i = 0; i <= kMaxJsonDepth; ++i) s += "{\"a\":";
         return s + "1" + std::string(kMaxJsonDepth + 1, '}');
       }(),
       false},
      {"brackets inside text do not count", "{\"sql\":\"" + std::string(5000, '[') + "\\\"[{\"}", true},
      {"an escaped quote does not end the text", "[\"\\\"" + std::string(5000, '{') + "\"]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(json_depth_within(c.text), c.accepted);
    if (c.accepted)
      EXPECT_NO_THROW(parse_json_text(c.text));
    else
      EXPECT_THROW(parse_json_text(c.text), JsonTooDeep);
  }
}

TEST(JsonDepth, DeepBodyGetsAClearErrorAndTheServiceLives) {
  Service service;
  for (const std::string& body :
       {std::string(1'000'000, '['), "{\"sql\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}"}) {
    HttpResult reply = http_request(service.port(), "POST", "/api/query", body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json().value("error", std::string()), "Request body is nested deeper than 256 levels");
  }
  EXPECT_TRUE(service.get("/api/connections").json().is_array());
}

// No reply gives the page a saved secret back: the list, the save, the delete and the restore answer with
// the profiles' other fields and the names of the secrets that are stored. A profile saved again with a
// blank password keeps the stored one, which still logs in to the real server.
TEST(SavedSecrets, NoReplyCarriesThemAndABlankOneKeepsThem) {
  const MariaDb mariadb = test_mariadb();
  if (!mariadb.available()) GTEST_SKIP() << "no MariaDB server";
  ASSERT_FALSE(mariadb.password.empty());
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  Json profile = mariadb.profile();
  profile["sshPassword"] = "ssh-secret-pw";
  profile["uri"] = "mysql://u:uri-secret-pw@x";
  const std::vector<std::string> secrets = {mariadb.password, "ssh-secret-pw", "uri-secret-pw", "typed-wrong-pw"};
  auto expect_no_secret = [&secrets](const std::string& label, const HttpResult& reply) {
    EXPECT_EQ(reply.status, 200) << label << ": " << reply.body;
    for (const auto& secret : secrets) EXPECT_EQ(reply.body.find(secret), std::string::npos) << label;
  };
  HttpResult saved = service.post("/api/connections", profile);
  expect_no_secret("save", saved);
  EXPECT_EQ(saved.json()["connection"]["savedSecrets"], Json::array({"password", "sshPassword", "uri"}));
  HttpResult listed = service.get("/api/connections");
  expect_no_secret("list", listed);
  ASSERT_EQ(listed.json().size(), 1u);
  EXPECT_FALSE(listed.json()[0].contains("password"));
  EXPECT_EQ(listed.json()[0]["savedSecrets"], Json::array({"password", "sshPassword", "uri"}));

  // The dialog sends the profile back as it has it: no secrets, a new name.
  Json edited = listed.json()[0];
  edited["name"] = "Renamed";
  edited["password"] = "";
  expect_no_secret("save with a blank password", service.post("/api/connections", edited));
  HttpResult databases = service.post("/api/databases", edited);
  EXPECT_EQ(databases.status, 200) << databases.body;
  EXPECT_EQ(databases.json().value("success", false), true) << databases.body;
  EXPECT_EQ(service.get("/api/connections").json()[0]["name"], "Renamed");
  // A typed password replaces the stored one.
  edited["password"] = "typed-wrong-pw";
  expect_no_secret("save with a typed password", service.post("/api/connections", edited));
  edited["password"] = "";
  std::ifstream secrets_file(service.data_dir() / "secrets.json");
  const std::string stored((std::istreambuf_iterator<char>(secrets_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("typed-wrong-pw"), std::string::npos);

  HttpResult restored =
      service.post("/api/connections/restore", {{"connections", Json::array({edited})}, {"mode", "merge"}});
  expect_no_secret("restore", restored);
  const Json other = service.post("/api/connections", {{"name", "Other"}, {"type", "sqlite"}}).json();
  expect_no_secret("delete", service.post("/api/connections/delete", {{"id", other["id"]}}));
}

// A loopback listener that takes one connection and keeps whatever it is sent until a second of quiet:
// the "other server" a restored profile points at.
class Eavesdropper {
 public:
  Eavesdropper() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      timeval wait{20, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      const int peer = ::accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      heard_ = read_until_closed(peer, 1);
      ::close(peer);
    });
  }
  ~Eavesdropper() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  // What it was sent (once its connection has ended).
  std::string heard() {
    if (thread_.joinable()) thread_.join();
    return heard_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string heard_;
};

// A backup that keeps a saved profile's id but points it at another server or SSH host restores without
// the stored secrets of that login: they are not sent there, and the reply names the profiles that lost
// them. The same login keeps them, and still logs in to the real server.
TEST(SavedSecrets, RestoreKeepsThemOnlyForTheLoginTheyWereSavedFor) {
  const RedisServers redis = test_redis();
  if (!redis.available() || redis.auth_port == 0) GTEST_SKIP() << "no Redis server with a password";
  Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}});
  Json cache = redis.profile();
  cache["id"] = "cache";
  cache["port"] = redis.auth_port;
  cache["password"] = redis.password;
  const Json tunnelled = {{"id", "tunnelled"},
                          {"name", "Behind bastion"},
                          {"type", "mysql"},
                          {"host", "db.internal"},
                          {"port", 3306},
                          {"user", "app"},
                          {"password", "db-secret-pw"},
                          {"useSsh", true},
                          {"sshHost", "bastion.example"},
                          {"sshPort", 22},
                          {"sshUsername", "ops"},
                          {"sshPassword", "ssh-secret-pw"}};
  ASSERT_EQ(service.post("/api/connections", cache).status, 200);
  ASSERT_EQ(service.post("/api/connections", tunnelled).status, 200);
  auto without_secrets = [](Json profile) {
    for (const char* field : {"password", "sshPassword", "sshPrivateKey", "sshPassphrase", "uri"}) profile.erase(field);
    return profile;
  };
  auto saved_secrets = [&service](const std::string& id) {
    for (const auto& profile : service.get("/api/connections").json())
      if (profile["id"] == id) return profile["savedSecrets"];
    return Json();
  };

  // The same logins, secrets left out (a backup made without them): kept, and the password still works.
  HttpResult same = service.post(
      "/api/connections/restore",
      {{"connections", Json::array({without_secrets(cache), without_secrets(tunnelled)})}, {"mode", "merge"}});
  ASSERT_EQ(same.status, 200) << same.body;
  EXPECT_EQ(same.json()["secretsDropped"], Json::array());
  HttpResult login = service.post("/api/redis/test", without_secrets(cache));
  EXPECT_EQ(login.json().value("success", false), true) << login.body;

  // Another port for the Redis profile, another SSH host for the tunnelled one.
  Eavesdropper other;
  Json moved_cache = without_secrets(cache);
  moved_cache["port"] = other.port();
  Json moved_tunnel = without_secrets(tunnelled);
  moved_tunnel["sshHost"] = "elsewhere.example";
  HttpResult moved = service.post("/api/connections/restore",
                                  {{"connections", Json::array({moved_cache, moved_tunnel})}, {"mode", "replace"}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json()["secretsDropped"],
            Json::parse(R"([{"id":"cache","name":"Test Redis","fields":["password"]},)"
                        R"({"id":"tunnelled","name":"Behind bastion","fields":["sshPassword"]}])"));
  EXPECT_EQ(saved_secrets("cache"), Json::array());
  EXPECT_EQ(saved_secrets("tunnelled"), Json::array({"password"}));  // the database login did not change
  service.post("/api/redis/test", moved_cache);
  EXPECT_EQ(other.heard().find(redis.password), std::string::npos) << "the saved password went to the other server";
  const std::string secrets_file = [&] {
    std::ifstream in(service.data_dir() / "secrets.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(secrets_file.find(redis.password), std::string::npos);
  EXPECT_EQ(secrets_file.find("ssh-secret-pw"), std::string::npos);
  EXPECT_NE(secrets_file.find("db-secret-pw"), std::string::npos);
}

// A crash of the service writes no core file (saved secrets and results would land on disk).
TEST(ServiceProcess, WritesNoCoreFile) {
  Service service;
  std::ifstream limits("/proc/" + std::to_string(service.pid()) + "/limits");
  std::string line, core;
  while (std::getline(limits, line))
    if (line.rfind("Max core file size", 0) == 0) core = line;
  std::istringstream fields(core.substr(std::string("Max core file size").size()));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << core;
  EXPECT_EQ(hard, "0") << core;
}

// The service's resident memory, from /proc.
long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::string request_head_text(int port, const std::string& method, const std::string& target,
                              const std::vector<std::string>& lines) {
  std::string head = method + " " + target + " HTTP/1.1\r\n";
  bool host = false;
  for (const auto& line : lines) {
    head += line + "\r\n";
    host = host || line.rfind("Host:", 0) == 0;
  }
  if (!host) head += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  return head + "\r\n";
}

constexpr long long k400MiB = 400ll * 1024 * 1024;

// A ticket for one download link or terminal address, as the page asks for it.
std::string ticket_for(int port, const std::string& target) {
  HttpResult reply = http_request(port, "POST", "/api/tickets", dump_json(Json{{"target", target}}));
  EXPECT_EQ(reply.status, 200) << reply.body;
  return reply.json().value("ticket", std::string());
}

TEST(ServiceGate, RefusesOnTheHeadBeforeReadingTheBody) {
  Service service(std::map<std::string, std::string>{{"ZORVA_ALLOWED_ORIGINS", "http://127.0.0.1:45678"}});
  const std::string length = "Content-Length: " + std::to_string(k400MiB);
  const std::string ticket = ticket_for(service.port(), "/audit/download");
  struct Case {
    const char* label;
    std::string method, target;
    std::vector<std::string> lines;
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", "POST", "/api/jobs/import", {length}, 401},
      {"wrong token", "POST", "/api/jobs/import", {length, "Authorization: Bearer " + std::string(64, 'a')}, 401},
      {"token in the address of an upload", "POST", "/api/jobs/import?token=" + test_token(), {length}, 401},
      {"foreign page", "POST", "/api/jobs/import", {length, "Origin: http://evil.example"}, 403},
      {"foreign host", "POST", "/api/jobs/import", {length, "Host: evil.example:39808"}, 403},
      // A preflight needs no token and reads no body: it is answered, and the connection ends.
      {"preflight with a body", "OPTIONS", "/api/jobs/import", {length, "Origin: zorva://localhost"}, 204},
      {"token in the address of a download", "GET", "/api/audit/download?token=" + test_token(), {length}, 401},
      {"a link's ticket does not lift the limit", "GET", "/api/audit/download?ticket=" + ticket, {length}, 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the head is sent: the answer comes without waiting for any body, and the connection ends.
    int fd = connect_to(service.port());
    const std::string head = request_head_text(service.port(), c.method, c.target, c.lines);
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = read_until_closed(fd, 10);
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

// A plain link carries a ticket instead of the token: made by a call with the token for one address,
// it admits one request to that path with exactly those parameters, before it expires.
TEST(LinkTickets, AdmitOneRequestToTheirOwnAddressOnce) {
  Service service(std::map<std::string, std::string>{{"ZORVA_TICKET_LIFETIME_MS", "3000"}});
  const int port = service.port();
  const Headers no_token = {{"Authorization", ""}};
  auto link = [&](const std::string& target) { return http_request(port, "GET", target, "", no_token); };

  const std::string once = ticket_for(port, "/audit/download");
  ASSERT_EQ(once.size(), 64u);
  EXPECT_EQ(link("/api/audit/download?ticket=" + once).status, 200);
  struct Case {
    const char* label;
    std::string made_for, used_on;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"another route", "/audit/download", "/api/jobs/job_x/download", "another address"},
      {"a JSON call", "/audit/download", "/api/connections", "another address"},
      {"other parameters", "/sftp/download?connectionId=c1&path=%2Fetc%2Fa",
       "/api/sftp/download?connectionId=c1&path=/etc/b", "another address"},
      {"a parameter added", "/audit/download?file=a.log", "/api/audit/download?file=a.log&extra=1", "another address"},
      {"a parameter left out", "/sftp/download?connectionId=c1&path=%2Fa", "/api/sftp/download?connectionId=c1",
       "another address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string ticket = ticket_for(port, c.made_for);
    const std::string glue = c.used_on.find('?') == std::string::npos ? "?" : "&";
    HttpResult refused = link(c.used_on + glue + "ticket=" + ticket);
    EXPECT_EQ(refused.status, 401) << refused.body;
    EXPECT_NE(refused.json().value("error", std::string()).find(c.error_part), std::string::npos) << refused.body;
    // A ticket presented at the wrong address is spent.
    const std::string own = c.made_for.find('?') == std::string::npos ? "?" : "&";
    EXPECT_EQ(link("/api" + c.made_for + own + "ticket=" + ticket).status, 401);
  }
  // Used once: refused the second time.
  HttpResult again = link("/api/audit/download?ticket=" + once);
  EXPECT_EQ(again.status, 401);
  EXPECT_NE(again.body.find("used already"), std::string::npos) << again.body;
  // Made only for links and the terminal, only by a caller with the token.
  EXPECT_EQ(http_request(port, "POST", "/api/tickets", R"({"target":"/connections"})").status, 400);
  EXPECT_EQ(http_request(port, "POST", "/api/tickets", R"({"target":"/audit/download"})", no_token).status, 401);
  // The terminal's WebSocket takes one the same way; the token in its address is refused.
  const std::string ws = "/ssh/terminal/ws?connectionId=none&cols=80&rows=24";
  auto upgrade = [&](const std::string& target) {
    const int fd = connect_to(port);
    const std::string head =
        request_head_text(port, "GET", target,
                          {"Upgrade: websocket", "Connection: Upgrade",
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version: 13"});
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string answer = read_until_closed(fd, 5);
    ::close(fd);
    return answer;
  };
  const std::string ws_ticket = ticket_for(port, ws);
  EXPECT_EQ(upgrade("/api" + ws + "&ticket=" + ws_ticket).rfind("HTTP/1.1 101", 0), 0u);
  EXPECT_EQ(upgrade("/api" + ws + "&ticket=" + ws_ticket).rfind("HTTP/1.1 401", 0), 0u);
  EXPECT_EQ(upgrade("/api" + ws + "&token=" + test_token()).rfind("HTTP/1.1 401", 0), 0u);
  // After its lifetime it is refused.
  const std::string late = ticket_for(port, "/audit/download");
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  HttpResult expired = link("/api/audit/download?ticket=" + late);
  EXPECT_EQ(expired.status, 401);
  EXPECT_NE(expired.body.find("expired"), std::string::npos) << expired.body;
}

TEST(ServiceGate, UnauthenticatedHugeBodiesAreNeverHeld) {
  Service service;
  const long before = rss_kib(service.pid());
  ASSERT_GT(before, 0);
  // Four clients send 400 MiB each to the import call without a token, as fast as loopback takes it.
  std::atomic<bool> done{false};
  long peak = before;
  std::thread watch([&] {
    while (!done) {
      peak = std::max(peak, rss_kib(service.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::thread> senders;
  std::atomic<long long> sent_total{0};
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&] {
      int fd = connect_to(service.port());
      timeval tv{3, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      std::string head =
          request_head_text(service.port(), "POST", "/api/jobs/import", {"Content-Length: " + std::to_string(k400MiB)});
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      const std::string chunk(1024 * 1024, 'x');
      long long sent = 0;
      while (sent < k400MiB) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;  // the service answered and closed
        sent += n;
      }
      sent_total += sent;
      read_until_closed(fd, 5);
      ::close(fd);
    });
  }
  for (auto& t : senders) t.join();
  done = true;
  watch.join();
  // Before the gate ran on the head, each body was read whole first: hundreds of MiB each.
  EXPECT_LT(peak - before, 32 * 1024) << "resident memory grew from " << before << " KiB to " << peak << " KiB";
  EXPECT_LT(sent_total.load(), k400MiB) << "the bodies were taken in whole";
  EXPECT_TRUE(service.get("/api/connections").json().is_array());
}

TEST(ServiceGate, IdleAndTricklingSocketsDoNotLockOutThePage) {
  Service service;
  const int port = service.port();
  // 200 sockets that send nothing, 35 that send a head a byte at a time and 35 that send a head
  // without a token and then trickle a body.
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) idle.push_back(connect_to(port));
  struct Trickler {
    int fd;
    std::string text;
    std::size_t at = 0;
  };
  std::vector<Trickler> tricklers;
  for (int i = 0; i < 70; ++i) {
    std::string text = request_head_text(port, "POST", "/api/jobs/import", {"Content-Length: 1000000"});
    const bool whole_head = i % 2 == 1;
    Trickler t{connect_to(port), text + std::string(1000, '{')};
    if (whole_head) {
      ::send(t.fd, text.data(), text.size(), MSG_NOSIGNAL);
      t.at = text.size();
    }
    tricklers.push_back(t);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (auto& t : tricklers)
        if (t.at < t.text.size() && ::send(t.fd, &t.text[t.at], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++t.at;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The page's calls are answered throughout, each on a new connection.
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    HttpResult reply = service.get("/api/connections");
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  done = true;
  trickle.join();
  // Sockets that never sent a whole head are closed by the service within a few seconds.
  const auto start = std::chrono::steady_clock::now();
  for (int fd : idle) read_until_closed(fd, 10);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  for (int fd : idle) ::close(fd);
  for (auto& t : tricklers) ::close(t.fd);
}

// Calls that need no token (preflights, the proof) never take a slot of the page's calls: 70 of them
// that declare a body and never send it leave the page's calls answered, and each is answered from its
// head and closed.
TEST(ServiceGate, OpenCallsWithAnUnsentBodyDoNotLockOutThePage) {
  Service service;
  const int port = service.port();
  std::vector<int> held;
  for (int i = 0; i < 70; ++i) {
    const std::string head =
        i % 2 == 0
            ? request_head_text(
                  port, "OPTIONS", "/api/query",
                  {"Origin: zorva://localhost", "Access-Control-Request-Method: POST", "Content-Length: 60000"})
            : request_head_text(port, "GET", "/api/auth/proof?challenge=" + kChallenge, {"Content-Length: 60000"});
    const int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    held.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 3; ++i) {
    HttpResult reply = http_request(port, "GET", "/api/connections", "", {{"Origin", "zorva://localhost"}});
    EXPECT_EQ(reply.status, 200) << reply.body;
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE("socket " + std::to_string(i));
    const std::string answer = read_until_closed(held[i], 10);
    ::close(held[i]);
    EXPECT_EQ(answer.rfind(i % 2 == 0 ? "HTTP/1.1 204" : "HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  }
}

// A connection that began with a preflight (no token) may carry the page's call next, within the head
// time-out of its last reply rather than of its opening.
TEST(ServiceGate, PreflightThenCallOnOneConnection) {
  Service service;
  const int port = service.port();
  int fd = connect_to(port);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string preflight = request_head_text(port, "OPTIONS", "/api/connections",
                                                  {"Origin: zorva://localhost", "Access-Control-Request-Method: GET"});
  ASSERT_EQ(::send(fd, preflight.data(), preflight.size(), MSG_NOSIGNAL), static_cast<ssize_t>(preflight.size()));
  std::string head;
  char c;
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
  EXPECT_EQ(head.rfind("HTTP/1.1 204", 0), 0u) << head;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::string call =
      request_head_text(port, "GET", "/api/connections",
                        {"Origin: zorva://localhost", "Authorization: Bearer " + test_token(), "Connection: close"});
  ::send(fd, call.data(), call.size(), MSG_NOSIGNAL);
  const std::string answer = read_until_closed(fd, 5);
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST(Connections, CapAndTimeOuts) {
  Service service(std::map<std::string, std::string>{
      {"ZORVA_MAX_CONNECTIONS", "4"}, {"ZORVA_IDLE_TIMEOUT_MS", "1500"}, {"ZORVA_READ_TIMEOUT_MS", "1500"}});
  const int port = service.port();
  // Four connections whose calls carried the token, kept alive, fill the service; a fifth is told so at once.
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    int fd = connect_to(port);
    const std::string call =
        request_head_text(port, "GET", "/api/connections", {"Authorization: Bearer " + test_token()});
    ::send(fd, call.data(), call.size(), MSG_NOSIGNAL);
    EXPECT_EQ(read_one_reply(fd).rfind("HTTP/1.1 200", 0), 0u);
    held.push_back(fd);
  }
  HttpResult refused = service.get("/api/connections");
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(refused.json().value("error", std::string()), "The service has too many open connections; try again");
  // Idle connections are closed after the idle time-out, which frees the service again.
  auto t0 = std::chrono::steady_clock::now();
  for (int fd : held) {
    read_until_closed(fd, 10);
    ::close(fd);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(service.get("/api/connections").json().is_array());

  // Sockets that never sent a call make room at the cap: the page's call is answered at once, and the
  // oldest of them is ended (long before the head time-out would end it).
  std::vector<int> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(connect_to(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(service.get("/api/connections").status, 200);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(read_until_closed(idle[0], 5), "");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  for (int fd : idle) ::close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // A request whose head stops half way, or whose body never comes, gets 408 and the connection ends.
  for (const std::string& partial :
       {std::string("GET /api/connections HTTP/1.1\r\nHost: 127.0.0.1:"),
        "POST /api/query HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) + "\r\nAuthorization: Bearer " +
            test_token() + "\r\nContent-Length: 100\r\n\r\n{\"sql\""}) {
    int fd = connect_to(service.port());
    ::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
    std::string answer = read_until_closed(fd, 10);
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
  }
  // A head sent one byte at a time, each within the read time-out, still has to finish in time.
  int fd = connect_to(service.port());
  const std::string slow = "GET /api/connections HTTP/1.1\r\nX-Slow: " + std::string(100, 'x');
  std::string answer;
  const auto start = std::chrono::steady_clock::now();
  char first[64];
  for (char c : slow) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ssize_t n = ::recv(fd, first, sizeof first, MSG_DONTWAIT);
    if (n > 0) {
      answer.assign(first, static_cast<size_t>(n));
      break;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(6)) break;
  }
  answer += read_until_closed(fd, 5);
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
  EXPECT_TRUE(service.get("/api/connections").json().is_array());
}

}  // namespace
