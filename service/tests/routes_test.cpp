// The transport as the front end and other local programs meet it: the real binary on a free
// loopback port, asked with raw HTTP so that every header can be chosen.
#include "api/errors.h"
#include "support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace zorva;
using namespace zorva::test;

namespace {

enum class Shape { Array, Success, Failure, Empty };

struct RouteCase {
  const char* label;
  std::string method;
  std::string target;
  Headers headers;
  std::string body;
  int status;
  Shape shape;
  std::string error_part;  // a piece of the error text, when a failure
};

class Routes : public SharedService<Routes, ::testing::TestWithParam<RouteCase>> {
 public:
  static std::map<std::string, std::string> service_env() {
    return {{"ZORVA_ALLOWED_ORIGINS", "http://127.0.0.1:45678, http://localhost:45678/"},
            {"ZORVA_SECRET_STORE", "file"}};
  }

 protected:
};

TEST_P(Routes, AnswerWithStatusAndShape) {
  const auto& c = GetParam();
  Headers headers = c.headers;
  for (auto& [name, value] : headers)
    if (name == "Host" && value.find("PORT") != std::string::npos)
      value.replace(value.find("PORT"), 4, std::to_string(service_->port()));
  HttpResult reply = http_request(service_->port(), c.method, c.target, c.body, headers);
  EXPECT_EQ(reply.status, c.status) << c.label << ": " << reply.body;
  const Json json = reply.json();
  switch (c.shape) {
    case Shape::Array:
      EXPECT_TRUE(json.is_array()) << c.label << ": " << reply.body;
      break;
    case Shape::Success:
      EXPECT_EQ(json.value("success", false), true) << c.label << ": " << reply.body;
      break;
    case Shape::Failure:
      ASSERT_TRUE(json.is_object()) << c.label << ": " << reply.body;
      EXPECT_EQ(json.value("success", true), false) << c.label;
      EXPECT_NE(json.value("error", std::string()).find(c.error_part), std::string::npos)
          << c.label << ": " << reply.body;
      break;
    case Shape::Empty:
      EXPECT_EQ(reply.body, "") << c.label;
      break;
  }
  if (c.status != 403) {
    EXPECT_EQ(reply.headers["content-type"].rfind(c.shape == Shape::Empty ? "" : "application/json", 0), 0u) << c.label;
  }
}

const Headers page = {{"Origin", "zorva://localhost"}};
const Headers evil = {{"Origin", "http://evil.example"}};

INSTANTIATE_TEST_SUITE_P(
    Table, Routes,
    ::testing::Values(
        RouteCase{"connection list is a bare array", "GET", "/api/connections", {}, "", 200, Shape::Array, ""},
        RouteCase{"page origin", "GET", "/api/connections", page, "", 200, Shape::Array, ""},
        RouteCase{"development origin without the development setting",
                  "GET",
                  "/api/connections",
                  {{"Origin", "http://localhost:5173"}},
                  "",
                  403,
                  Shape::Failure,
                  "Origin not allowed"},
        RouteCase{"origin from the setting",
                  "GET",
                  "/api/connections",
                  {{"Origin", "http://localhost:45678"}},
                  "",
                  200,
                  Shape::Array,
                  ""},
        RouteCase{"other web page", "GET", "/api/connections", evil, "", 403, Shape::Failure, "Origin not allowed"},
        RouteCase{"null origin",
                  "POST",
                  "/api/connections/delete",
                  {{"Origin", "null"}},
                  "{\"id\":\"x\"}",
                  403,
                  Shape::Failure,
                  "Origin"},
        RouteCase{"preflight from the page", "OPTIONS", "/api/query", page, "", 204, Shape::Empty, ""},
        RouteCase{"preflight of any path", "OPTIONS", "/api/saved-queries/abc", page, "", 204, Shape::Empty, ""},
        RouteCase{"preflight from another page", "OPTIONS", "/api/query", evil, "", 403, Shape::Failure,
                  "Origin not allowed"},
        RouteCase{"foreign Host (DNS rebinding)",
                  "GET",
                  "/api/connections",
                  {{"Host", "evil.example:PORT"}},
                  "",
                  403,
                  Shape::Failure,
                  "Host"},
        RouteCase{"localhost Host", "GET", "/api/connections", {{"Host", "localhost:PORT"}}, "", 200, Shape::Array, ""},
        RouteCase{"Host with another port",
                  "GET",
                  "/api/connections",
                  {{"Host", "127.0.0.1:1"}},
                  "",
                  403,
                  Shape::Failure,
                  "Host"},
        RouteCase{"no Host", "GET", "/api/connections", {{"Host", ""}}, "", 403, Shape::Failure, "Host"},
        RouteCase{"unknown call", "GET", "/api/no-such-call", {}, "", 404, Shape::Failure, "Unknown call"},
        RouteCase{"outside /api", "GET", "/", {}, "", 404, Shape::Failure, "Unknown call"},
        RouteCase{"wrong method", "DELETE", "/api/connections", {}, "", 405, Shape::Failure, "not allowed"},
        RouteCase{"call of a later stage", "POST", "/api/export/stream", page, "{}", 501, Shape::Failure,
                  "is not available in this service build yet"},
        RouteCase{"literal path beats a parameter",
                  "POST",
                  "/api/jobs/dump-sql",
                  {},
                  "{}",
                  400,
                  Shape::Failure,
                  "connection is required"},
        RouteCase{"empty body", "POST", "/api/query", {}, "", 400, Shape::Failure, "empty"},
        RouteCase{"blank body", "POST", "/api/connections", {}, " \n ", 400, Shape::Failure, "empty"},
        RouteCase{"unparsable body", "POST", "/api/query", {}, "{\"sql\": ", 400, Shape::Failure, "not valid JSON"},
        RouteCase{"number beyond a double",
                  "POST",
                  "/api/query",
                  {},
                  "{\"sql\": 1e999}",
                  400,
                  Shape::Failure,
                  "number too large"},
        RouteCase{"body not an object", "POST", "/api/query", {}, "[1,2]", 400, Shape::Failure, "JSON object"},
        RouteCase{"missing connection",
                  "POST",
                  "/api/query",
                  {},
                  "{\"sql\":\"SELECT 1\"}",
                  400,
                  Shape::Failure,
                  "connection"},
        RouteCase{"wrong-typed connection",
                  "POST",
                  "/api/query",
                  {},
                  "{\"connection\":5,\"sql\":\"SELECT 1\"}",
                  400,
                  Shape::Failure,
                  "connection"},
        RouteCase{"wrong-typed sql",
                  "POST",
                  "/api/query",
                  {},
                  "{\"connection\":{\"type\":\"sqlite\",\"filePath\":\"/x\"},\"sql\":[1]}",
                  400,
                  Shape::Failure,
                  "'sql'"},
        RouteCase{"unknown engine type",
                  "POST",
                  "/api/connections/test",
                  {},
                  "{\"type\":\"oracle\"}",
                  400,
                  Shape::Failure,
                  "Unknown connection type: oracle"},
        RouteCase{"engine of a later stage",
                  "POST",
                  "/api/databases",
                  {},
                  "{\"type\":\"mssql\"}",
                  501,
                  Shape::Failure,
                  "SQL Server"},
        RouteCase{"engine of a later stage, by its other name",
                  "POST",
                  "/api/databases",
                  {},
                  "{\"type\":\"sqlserver\"}",
                  501,
                  Shape::Failure,
                  "SQL Server"},
        // A call that needs a capability the profile's engine lacks is refused in one way, before anything opens.
        RouteCase{"SQL call on a key-value store",
                  "POST",
                  "/api/databases",
                  {},
                  "{\"type\":\"redis\",\"port\":1}",
                  400,
                  Shape::Failure,
                  "not available for a Redis connection"},
        RouteCase{"key-value call on a SQL database",
                  "POST",
                  "/api/redis/keys",
                  {},
                  "{\"connection\":{\"type\":\"sqlite\",\"filePath\":\"/x\"},\"db\":0}",
                  400,
                  Shape::Failure,
                  "not available for a SQLite connection"},
        RouteCase{"document call on a key-value store",
                  "POST",
                  "/api/mongo/collections",
                  {},
                  "{\"connection\":{\"type\":\"redis\",\"port\":1},\"database\":\"d\"}",
                  400,
                  Shape::Failure,
                  "not available for a Redis connection"},
        RouteCase{"missing SQLite file",
                  "POST",
                  "/api/connections/test",
                  {},
                  "{\"type\":\"sqlite\",\"filePath\":\"/nonexistent-zorva/x.db\"}",
                  404,
                  Shape::Failure,
                  "SQLite file not found: /nonexistent-zorva/x.db"},
        RouteCase{"closed port",
                  "POST",
                  "/api/connections/test",
                  {},
                  "{\"type\":\"mysql\",\"host\":\"127.0.0.1\",\"port\":1,\"user\":\"u\"}",
                  500,
                  Shape::Failure,
                  "Cannot connect"},
        RouteCase{"port as text",
                  "POST",
                  "/api/connections/test",
                  {},
                  "{\"type\":\"mysql\",\"host\":\"127.0.0.1\",\"port\":\"1\",\"user\":\"u\"}",
                  500,
                  Shape::Failure,
                  "Cannot connect"},
        RouteCase{"port not a number",
                  "POST",
                  "/api/connections/test",
                  {},
                  "{\"type\":\"mysql\",\"port\":\"abc\"}",
                  400,
                  Shape::Failure,
                  "'port'"},
        RouteCase{"unknown connection id",
                  "POST",
                  "/api/connections/delete",
                  {},
                  "{\"id\":\"nope\"}",
                  404,
                  Shape::Failure,
                  "not found"},
        RouteCase{"unknown saved query", "DELETE", "/api/saved-queries/nope", {}, "", 404, Shape::Failure, "not found"},
        RouteCase{"rename unknown saved query",
                  "POST",
                  "/api/saved-queries/nope/rename",
                  {},
                  "{\"name\":\"x\"}",
                  404,
                  Shape::Failure,
                  "not found"},
        RouteCase{"saved query list", "GET", "/api/saved-queries", page, "", 200, Shape::Success, ""}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(Routes, CorsHeadersEchoOnlyAllowedOrigins) {
  HttpResult preflight = http_request(service_->port(), "OPTIONS", "/api/query", "", page);
  EXPECT_EQ(preflight.headers["access-control-allow-origin"], "zorva://localhost");
  EXPECT_NE(preflight.headers["access-control-allow-methods"].find("DELETE"), std::string::npos);
  EXPECT_EQ(preflight.headers["access-control-allow-headers"], "Content-Type, Authorization");
  EXPECT_FALSE(preflight.headers["access-control-max-age"].empty());
  HttpResult call = http_request(service_->port(), "GET", "/api/saved-queries", "", page);
  EXPECT_EQ(call.headers["access-control-allow-origin"], "zorva://localhost");
  HttpResult refused = http_request(service_->port(), "GET", "/api/saved-queries", "", evil);
  EXPECT_EQ(refused.headers.count("access-control-allow-origin"), 0u);
  HttpResult plain = http_request(service_->port(), "GET", "/api/saved-queries");
  EXPECT_EQ(plain.headers.count("access-control-allow-origin"), 0u);
}

TEST_F(Routes, QueryValuesDecodePlusAsSpace) {
  auto saved = service_->post(
      "/api/saved-queries", {{"name", "a+b c"}, {"sql", "SELECT 1"}, {"database", "My Shop"}, {"connectionId", "c+1"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  for (const std::string target : {"/api/saved-queries?database=My+Shop", "/api/saved-queries?database=my%20shop",
                                   "/api/saved-queries?database=My+Shop&connectionId=c%2B1"}) {
    Json list = service_->get(target).json()["queries"];
    ASSERT_EQ(list.size(), 1u) << target;
    EXPECT_EQ(list[0]["name"], "a+b c");
  }
  EXPECT_EQ(service_->get("/api/saved-queries?database=My+Shop&connectionId=c+1").json()["queries"].size(), 0u);
}

TEST_F(Routes, EveryCallOfTheContractIsRouted) {
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"GET", "/connections"},
      {"POST", "/connections"},
      {"POST", "/connections/delete"},
      {"POST", "/connections/test"},
      {"POST", "/ssh/test"},
      {"POST", "/mongo/test"},
      {"POST", "/redis/test"},
      {"POST", "/connections/restore"},
      {"POST", "/connections/migrate-navicat"},
      {"POST", "/databases"},
      {"POST", "/schema/objects"},
      {"POST", "/schema/table/structure"},
      {"POST", "/schema/view/ddl"},
      {"POST", "/schema/routine/ddl"},
      {"POST", "/schema/full"},
      {"POST", "/schema/relationships"},
      {"POST", "/ddl/create-preview"},
      {"POST", "/ddl/alter-preview"},
      {"POST", "/ddl/execute"},
      {"POST", "/schema/diff"},
      {"POST", "/schema/sync"},
      {"POST", "/query"},
      {"POST", "/profiler/explain"},
      {"GET", "/saved-queries"},
      {"POST", "/saved-queries"},
      {"DELETE", "/saved-queries/x1"},
      {"POST", "/saved-queries/x1/rename"},
      {"POST", "/saved-queries/x1/duplicate"},
      {"POST", "/jobs/dump-sql"},
      {"POST", "/jobs/execute-sql"},
      {"POST", "/jobs/export"},
      {"POST", "/jobs/import"},
      {"GET", "/jobs/j1"},
      {"POST", "/jobs/j1/pause"},
      {"POST", "/jobs/j1/resume"},
      {"POST", "/jobs/j1/stop"},
      {"POST", "/data/export"},
      {"POST", "/data/import"},
      {"POST", "/export/stream"},
      {"POST", "/monitor/server"},
      {"POST", "/monitor/kill"},
      {"POST", "/advisor/scan"},
      {"POST", "/advisor/optimize"},
      {"POST", "/sftp/list"},
      {"POST", "/sftp/read"},
      {"POST", "/sftp/write"},
      {"POST", "/sftp/mkdir"},
      {"POST", "/sftp/rename"},
      {"POST", "/sftp/delete"},
      {"POST", "/sftp/chmod"},
      {"POST", "/sftp/upload"},
      {"POST", "/sftp/upload-path"},
      {"POST", "/sftp/download-to-path"},
      {"GET", "/sftp/transfer-progress?id=x"},
      {"GET", "/sftp/download?connectionId=a&path=b"},
      {"GET", "/ssh/terminal/ws?connectionId=a&cols=1&rows=1"},
      {"POST", "/http/execute"},
      {"POST", "/mongo/databases"},
      {"POST", "/mongo/collections"},
      {"POST", "/mongo/documents"},
      {"POST", "/mongo/document/save"},
      {"POST", "/mongo/document/delete"},
      {"POST", "/mongo/indexes"},
      {"POST", "/redis/keys"},
      {"POST", "/redis/get"},
      {"POST", "/redis/set"},
      {"POST", "/redis/ttl"},
      {"POST", "/redis/delete"},
      {"POST", "/redis/flush"},
      {"POST", "/redis/info"},
      {"GET", "/cron/jobs"},
      {"POST", "/cron/save"},
      {"POST", "/cron/delete"},
      {"POST", "/cron/run"},
      {"GET", "/cron/history"},
      {"GET", "/audit/logs?limit=5"},
      {"POST", "/audit/record"},
      {"GET", "/audit/files"},
      {"GET", "/audit/folder"},
      {"POST", "/audit/clear"},
      {"POST", "/audit/open-folder"},
      {"GET", "/audit/download?file=x"}};
  EXPECT_EQ(calls.size(), 82u);
  for (const auto& [method, path] : calls) {
    HttpResult reply = http_request(service_->port(), method, "/api" + path, "{}", page);
    const Json json = reply.json();
    const bool unknown =
        json.is_object() && json.value("error", std::string()).find("Unknown call") != std::string::npos;
    EXPECT_FALSE(unknown) << method << " " << path;
    EXPECT_NE(reply.status, 405) << method << " " << path << ": " << reply.body;
    EXPECT_TRUE(json.is_object() || json.is_array()) << method << " " << path << ": " << reply.body;
  }
}

// Every engine failure gets its status here alone: SQL, Redis and MongoDB throw the same domain errors,
// and a connect failure through MongoDB's driver (which reaches its servers itself) answers as a gateway.
TEST(Transport, DomainErrorsGetTheStatusOfTheirKind) {
  struct Case {
    const char* label;
    DbError error;
    int status;
  };
  const std::vector<Case> cases = {
      {"bad input", BadRequest("x"), 400},
      {"not found", NotFound("x"), 404},
      {"unsupported", Unsupported("x"), 501},
      {"connect failed", ConnectFailed("x"), 500},
      {"connect failed upstream", ConnectFailed("x", true), 502},
      {"query failed", QueryFailed("x"), 500},
  };
  for (const auto& c : cases) EXPECT_EQ(http_status(c.error), c.status) << c.label;
}

TEST(Transport, HugeBodyGetsAJsonFailure) {
  Service service;
  // 100 MB: within the limit of an import call, so it is read and refused as JSON; an ordinary call
  // refuses it by its size alone.
  const std::string body(100u * 1024 * 1024, 'x');
  HttpResult reply = http_request(service.port(), "POST", "/api/connections/restore", body);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json().value("error", std::string()), "Request body is not valid JSON");
  HttpResult ordinary = http_request(service.port(), "POST", "/api/query", body);
  EXPECT_EQ(ordinary.status, 413);
  EXPECT_EQ(ordinary.json().value("error", std::string()),
            "Request body is larger than the limit of 16 MiB for this call");
  // Still serving afterwards.
  EXPECT_TRUE(service.get("/api/connections").json().is_array());
}

TEST(Transport, BodyAboveTheLimitGets413) {
  Service service(std::map<std::string, std::string>{{"ZORVA_MAX_BODY_BYTES", "4096"}});
  HttpResult reply = http_request(service.port(), "POST", "/api/query", std::string(100000, ' '));
  EXPECT_EQ(reply.status, 413);
  EXPECT_NE(reply.json().value("error", std::string()).find("larger than the limit"), std::string::npos) << reply.body;
  EXPECT_TRUE(service.get("/api/connections").json().is_array());
}

TEST(Transport, StopsOnSigtermAndRefusesATakenPort) {
  Service service;
  // A second instance on the same port exits with a clear message instead of waiting.
  auto [code, output] = run_service_to_exit(
      {{"PORT", std::to_string(service.port())}, {"ZORVA_DATA_DIR", service.data_dir().string()}}, 20);
  EXPECT_NE(code, 0);
  EXPECT_NE(output.find("already uses this port"), std::string::npos) << output;
  EXPECT_EQ(service.stop(), 0);

  auto [bad_code, bad_output] = run_service_to_exit({{"PORT", "port"}}, 20);
  EXPECT_NE(bad_code, 0);
  EXPECT_NE(bad_output.find("PORT must be a number"), std::string::npos) << bad_output;
}

}  // namespace
