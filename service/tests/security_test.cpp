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
      // A token in the address is taken only on the download links: a leaked link gives no saved passwords.
      {"link parameter on a JSON call",
       "GET",
       "/api/connections?token=" + right,
       {{"Authorization", ""}},
       401,
       "only on download links"},
      {"link parameter on a download", "GET", "/api/audit/download?token=" + right, {{"Authorization", ""}}, 200, ""},
      {"wrong link parameter", "GET", "/api/audit/download?token=" + wrong, {{"Authorization", ""}}, 401, "wrong"},
      {"link parameter on a job's status",
       "GET",
       "/api/jobs/job_x?token=" + right,
       {{"Authorization", ""}},
       401,
       "only on download links"},
      {"link parameter on a write",
       "POST",
       "/api/saved-queries?token=" + right,
       {{"Authorization", ""}},
       401,
       "no service token"},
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

TEST(ServiceGate, RefusesOnTheHeadBeforeReadingTheBody) {
  Service service(std::map<std::string, std::string>{{"ZORVA_ALLOWED_ORIGINS", "http://127.0.0.1:45678"}});
  const std::string length = "Content-Length: " + std::to_string(k400MiB);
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
      // A preflight needs no token, so it gets only the small limit.
      {"preflight with a body", "OPTIONS", "/api/jobs/import", {length, "Origin: zorva://localhost"}, 413},
      {"link parameter does not lift the limit", "GET", "/api/audit/download?token=" + test_token(), {length}, 413},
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
