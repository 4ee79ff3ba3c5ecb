// POST /http/execute against the loopback fixture server (e2e/fixtures/api-server) that the test
// script starts; its URLs arrive as ZORVA_TEST_HTTP_*.
#include "http_client/http_client.h"
#include "support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace zorva::test {
namespace {

class HttpExecute : public SharedService<HttpExecute> {
 public:
  static std::map<std::string, std::string> service_env() { return {}; }

 protected:
  void SetUp() override {
    base_ = test_env("ZORVA_TEST_HTTP_HTTP");
    if (base_.empty())
      GTEST_SKIP() << "the HTTP fixture server is not running (start it through scripts/lib/run-suites.sh)";
  }
  Json execute(Json request) {
    HttpResult result = service_->post("/api/http/execute", request);
    Json reply = result.json();
    reply["_httpStatus"] = result.status;
    return reply;
  }
  // The fixture's echo of what it received.
  Json echo(Json request) {
    Json reply = execute(std::move(request));
    EXPECT_TRUE(reply.value("success", false)) << reply.dump();
    EXPECT_EQ(reply.value("status", 0), 200) << reply.dump();
    return Json::parse(reply.value("body", std::string("{}")));
  }
  std::string base_;
};

TEST(HttpClientChecks, TokensAndHeaderValues) {
  for (const char* good : {"GET", "PROPFIND", "X-Custom_1", "a.b~c"}) EXPECT_TRUE(is_http_token(good)) << good;
  for (const char* bad : {"", "GET /", "GE\rT", "GET\n", "a:b", "(x)", "é"}) EXPECT_FALSE(is_http_token(bad)) << bad;
  EXPECT_TRUE(header_value_allowed("text with: colons and\ttabs"));
  EXPECT_FALSE(header_value_allowed("a\r\nX-Injected: 1"));
  EXPECT_FALSE(header_value_allowed("a\nb"));
  EXPECT_FALSE(header_value_allowed(std::string("a\0b", 3)));
}

TEST_F(HttpExecute, MethodBodyTypeAndAuthTable) {
  struct Case {
    std::string method, body_type, body;
    Json auth;                         // fields merged into the request
    std::string expect_body;           // what the server must receive
    std::string expect_content_type;   // "" = no Content-Type header
    std::string expect_authorization;  // "" = none
  };
  const std::string json_body = "{\"a\": 1}";
  std::vector<Case> cases = {
      {"GET", "none", "", Json::object(), "", "", ""},
      {"GET", "json", json_body, Json::object(), "", "", ""},  // GET carries no body
      {"POST", "json", json_body, Json::object(), json_body, "application/json", ""},
      {"PUT", "raw", "plain text", Json::object(), "plain text", "text/plain", ""},
      {"PATCH", "x-www-form-urlencoded", "a=1&b=two", Json::object(), "a=1&b=two", "application/x-www-form-urlencoded",
       ""},
      {"DELETE", "none", "ignored", Json::object(), "", "", ""},
      {"POST", "json", json_body, Json{{"authType", "bearer"}, {"authBearer", "tok-123"}}, json_body,
       "application/json", "Bearer tok-123"},
      {"GET", "none", "", Json{{"authType", "basic"}, {"authBasicUser", "ada"}, {"authBasicPass", "s3:cret"}}, "", "",
       "Basic YWRhOnMzOmNyZXQ="},
      {"OPTIONS", "none", "", Json{{"authType", "none"}, {"authBearer", "unused"}}, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body_type + " " + c.auth.dump());
    Json request = {{"url", base_ + "/echo/table"}, {"method", c.method}, {"bodyType", c.body_type}, {"body", c.body}};
    request.update(c.auth);
    Json seen = echo(request);
    EXPECT_EQ(seen["method"], c.method);
    EXPECT_EQ(seen["body"], c.expect_body);
    const Json& headers = seen["headers"];
    EXPECT_EQ(headers.value("content-type", std::string()), c.expect_content_type);
    EXPECT_EQ(headers.value("authorization", std::string()), c.expect_authorization);
  }
}

TEST_F(HttpExecute, HeadersQueryParamsAndApiKeys) {
  Json seen = echo({{"url", base_ + "/echo?fixed=1"},
                    {"method", "GET"},
                    {"headers", {{"X-One", "1"}, {"Content-Type", "text/csv"}, {"X-Empty", ""}}},
                    {"queryParams", {{"q", "a b&c"}, {"ü", "ß"}}},
                    {"authType", "apikey"},
                    {"apiKeyHeader", "X-Api-Key"},
                    {"apiKeyValue", "k-1"}});
  EXPECT_EQ(seen["query"], (Json{{"fixed", "1"}, {"q", "a b&c"}, {"ü", "ß"}}));
  EXPECT_EQ(seen["headers"]["x-one"], "1");
  EXPECT_EQ(seen["headers"]["x-empty"], "");
  EXPECT_EQ(seen["headers"]["x-api-key"], "k-1");

  // An API key of type "query" goes into the query string, never into a header.
  seen = echo({{"url", base_ + "/echo"},
               {"authType", "apikey"},
               {"apiKeyHeader", "api_key"},
               {"apiKeyValue", "v&1"},
               {"apiKeyType", "query"}});
  EXPECT_EQ(seen["query"], (Json{{"api_key", "v&1"}}));
  EXPECT_FALSE(seen["headers"].contains("api_key"));
}

TEST_F(HttpExecute, ReplyShapeStatusesAndRepeatedHeaders) {
  Json reply = execute({{"url", base_ + "/status/404"}, {"method", "GET"}});
  EXPECT_TRUE(reply["success"]);
  EXPECT_EQ(reply["status"], 404);
  EXPECT_EQ(reply["statusText"], "Not Found");
  EXPECT_EQ(reply["contentType"], "application/json; charset=utf-8");
  EXPECT_EQ(reply["body"], "{\"status\":404}");
  EXPECT_EQ(reply["sizeBytes"], 14);
  EXPECT_TRUE(reply["timeMs"].is_number());
  // Repeated headers come back as one name with a list of values.
  reply = execute({{"url", base_ + "/cookies"}});
  EXPECT_EQ(reply["headers"]["Set-Cookie"], (Json{"a=1", "b=2"}));
  reply = execute({{"url", base_ + "/status/200"}});
  ASSERT_TRUE(reply["headers"].contains("X-Fixture"));
  EXPECT_EQ(reply["headers"]["X-Fixture"], (Json{"one", "two"}));
  // Thousands of header lines: every one arrives, grouped by name in arrival order.
  reply = execute({{"url", base_ + "/many-headers?n=4000"}});
  ASSERT_TRUE(reply["success"]) << reply.value("error", std::string());
  std::size_t distinct = 0;
  for (const auto& [name, values] : reply["headers"].items())
    if (name.rfind("X-H", 0) == 0 && values.size() == 1) ++distinct;
  EXPECT_EQ(distinct, 4000u);
  EXPECT_EQ(reply["headers"]["X-H0"], Json{"v0"});
  EXPECT_EQ(reply["headers"]["X-H3999"], Json{"v3999"});
  ASSERT_EQ(reply["headers"]["X-Same"].size(), 4000u);
  EXPECT_EQ(reply["headers"]["X-Same"][3999], "s3999");
  // HEAD: the status and headers, no body.
  reply = execute({{"url", base_ + "/echo"}, {"method", "HEAD"}});
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["body"], "");
  // gzip is decoded; the size is the decoded size.
  reply = execute({{"url", base_ + "/gzip"}});
  Json body = Json::parse(reply["body"].get<std::string>());
  EXPECT_EQ(body["compressed"], true);
  EXPECT_EQ(reply["sizeBytes"], reply["body"].get<std::string>().size());
}

TEST_F(HttpExecute, RedirectsOnOffAndCredentialsStayWithTheirOrigin) {
  // Followed: the final reply only, a 303 turns the POST into a GET.
  Json reply = execute(
      {{"url", base_ + "/redirect/303?to=/echo/after"}, {"method", "POST"}, {"bodyType", "json"}, {"body", "{}"}});
  EXPECT_EQ(reply["status"], 200);
  Json seen = Json::parse(reply["body"].get<std::string>());
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_EQ(seen["path"], "/echo/after");
  EXPECT_FALSE(reply["headers"].contains("Location"));
  // 307 keeps the method and body.
  seen =
      echo({{"url", base_ + "/redirect/307?to=/echo/kept"}, {"method", "PUT"}, {"bodyType", "raw"}, {"body", "same"}});
  EXPECT_EQ(seen["method"], "PUT");
  EXPECT_EQ(seen["body"], "same");
  // Not followed: the 3xx itself.
  reply = execute({{"url", base_ + "/redirect/302?to=/echo"}, {"followRedirects", false}});
  EXPECT_EQ(reply["status"], 302);
  EXPECT_EQ(reply["headers"]["Location"], (Json{"/echo"}));

  const Json credentials = {{"headers",
                             {{"Cookie", "sid=1"},
                              {"Proxy-Authorization", "Basic eA=="},
                              {"X-Plain", "p"},
                              {"X-Api-Key", "user-key"},
                              {"Accept", "application/json"}}},
                            {"authType", "bearer"},
                            {"authBearer", "secret-token"}};
  // Same origin: credentials go along.
  Json request = {{"url", base_ + "/redirect/302?to=/echo"}};
  request.update(credentials);
  seen = echo(request);
  EXPECT_EQ(seen["headers"]["authorization"], "Bearer secret-token");
  EXPECT_EQ(seen["headers"]["cookie"], "sid=1");
  EXPECT_EQ(seen["headers"]["x-api-key"], "user-key");
  EXPECT_EQ(seen["headers"]["x-plain"], "p");
  // Another port is another origin: no Authorization, Cookie, Proxy-Authorization or API key, and no
  // header of the user's own naming (it may hold a key under any name); the standard ones go along.
  request["url"] = base_ + "/redirect/302?to=other";
  seen = echo(request);
  EXPECT_EQ(seen["path"], "/echo");
  EXPECT_FALSE(seen["headers"].contains("authorization")) << seen.dump();
  EXPECT_FALSE(seen["headers"].contains("cookie"));
  EXPECT_FALSE(seen["headers"].contains("proxy-authorization"));
  EXPECT_FALSE(seen["headers"].contains("x-api-key")) << seen.dump();
  EXPECT_FALSE(seen["headers"].contains("x-plain"));
  EXPECT_EQ(seen["headers"]["accept"], "application/json");
  seen = echo({{"url", base_ + "/redirect/307?to=other"},
               {"authType", "apikey"},
               {"apiKeyHeader", "X-Key"},
               {"apiKeyValue", "k"}});
  EXPECT_FALSE(seen["headers"].contains("x-key"));

  // Endless redirects end with an error.
  reply = execute({{"url", base_ + "/loop"}});
  EXPECT_FALSE(reply["success"]);
  EXPECT_NE(reply["error"].get<std::string>().find("Too many redirects"), std::string::npos);
}

TEST_F(HttpExecute, RefusedInputSendsNothing) {
  struct Case {
    Json request;
    std::string error_part;
  };
  std::vector<Case> cases = {
      {{{"url", "file:///etc/passwd"}}, "http:// and https://"},
      {{{"url", "gopher://127.0.0.1:70/"}}, "http:// and https://"},
      {{{"url", "ftp://127.0.0.1/x"}}, "http:// and https://"},
      {{{"url", "http://"}}, "Invalid URL"},
      {{{"url", "   "}}, "Please enter a target URL"},
      {{{"url", base_ + "/echo"}, {"method", "GET /x HTTP/1.1\r\n"}}, "Invalid HTTP method"},
      {{{"url", base_ + "/echo"}, {"headers", {{"X-A", "1\r\nX-Injected: 1"}}}}, "line break"},
      {{{"url", base_ + "/echo"}, {"headers", {{"X-A\r\nX-B", "1"}}}}, "Invalid header name"},
      {{{"url", base_ + "/echo"}, {"authType", "bearer"}, {"authBearer", "t\nX-Injected: 1"}}, "line break"},
      {{{"url", base_ + "/echo"}, {"authType", "apikey"}, {"apiKeyHeader", "X-K"}, {"apiKeyValue", "v\r\n"}},
       "line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Json reply = execute(c.request);
    EXPECT_EQ(reply["_httpStatus"], 400);
    EXPECT_FALSE(reply["success"]);
    EXPECT_EQ(reply["status"], 0);
    EXPECT_NE(reply["error"].get<std::string>().find(c.error_part), std::string::npos) << reply["error"];
  }
  // A redirect to another scheme is refused, not followed.
  Json reply = execute({{"url", base_ + "/redirect/302?to=file:///etc/passwd"}});
  EXPECT_FALSE(reply["success"]);
  EXPECT_EQ(reply["status"], 0);
  EXPECT_NE(reply["error"].get<std::string>().find("file://"), std::string::npos) << reply["error"];
}

TEST_F(HttpExecute, FailedExchangesReportAnError) {
  // Refused connection: a port nobody listens on.
  Json reply = execute({{"url", "http://127.0.0.1:" + std::to_string(free_port()) + "/"}});
  EXPECT_FALSE(reply["success"]);
  EXPECT_EQ(reply["status"], 0);
  EXPECT_FALSE(reply["error"].get<std::string>().empty());
  // DNS failure (the .invalid domain never resolves).
  reply = execute({{"url", "http://no-such-host.invalid/"}, {"timeoutMs", 5000}});
  EXPECT_FALSE(reply["success"]);
  EXPECT_FALSE(reply["error"].get<std::string>().empty());
  // Time-out.
  reply = execute({{"url", base_ + "/slow?ms=3000"}, {"timeoutMs", 300}});
  EXPECT_FALSE(reply["success"]);
  EXPECT_NE(reply["error"].get<std::string>().find("timed out"), std::string::npos) << reply["error"];
  EXPECT_LT(reply["timeMs"].get<double>(), 2500);
  // 0 means the default time-out, not "no answer allowed" nor "wait forever".
  reply = execute({{"url", base_ + "/slow?ms=200"}, {"timeoutMs", 0}});
  EXPECT_EQ(reply["status"], 200);
}

// `body` is the reply's text, decoded by its charset; when that is not the bytes themselves, `bodyBase64`
// carries the bytes as received, so a saved body is the server's byte for byte.
TEST_F(HttpExecute, BodyIsDecodedByItsCharsetAndItsBytesTravelUnchanged) {
  const auto hex = [](const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  };
  struct Case {
    std::string type, bytes, body;
    bool exact, binary;
  };
  const std::vector<Case> cases = {
      {"text/plain; charset=iso-8859-1",
       "Gr\xfc\xdf"
       "e",
       "Grüße", false, false},
      {"text/plain; charset=\"ISO-8859-1\"", "caf\xe9", "café", false, false},
      {"text/plain; charset=windows-1252", "\x80 5", "€ 5", false, false},
      {"text/plain; charset=shift_jis", "\x93\xfa\x96\x7b", "日本", false, false},
      {"text/plain; charset=utf-8", "Grüße ✓", "Grüße ✓", true, false},
      {"application/json", "{\"a\":\"ü\"}", "{\"a\":\"ü\"}", true, false},
      {"text/plain; charset=utf-8", "ok \xff\xfe", "ok \xEF\xBF\xBD\xEF\xBF\xBD", false, true},
      {"application/octet-stream", std::string("\x00\x01\x80\xc3", 4),
       std::string("\x00\x01\xEF\xBF\xBD\xEF\xBF\xBD", 8), false, true},
  };
  for (const auto& c : cases) {
    std::string url = base_ + "/raw?hex=" + hex(c.bytes) + "&type=";
    for (unsigned char ch : c.type)
      url +=
          std::isalnum(ch) ? std::string(1, static_cast<char>(ch)) : "%" + hex(std::string(1, static_cast<char>(ch)));
    const Json reply = execute({{"url", url}});
    ASSERT_TRUE(reply.value("success", false)) << c.type << ": " << reply.dump();
    EXPECT_EQ(reply["body"], c.body) << c.type;
    EXPECT_EQ(reply["sizeBytes"], c.bytes.size()) << c.type;
    EXPECT_EQ(reply.value("bodyBinary", false), c.binary) << c.type;
    if (c.exact) {
      EXPECT_FALSE(reply.contains("bodyBase64")) << c.type;
    } else {
      EXPECT_EQ(base64_decode(reply.value("bodyBase64", "")), c.bytes) << c.type;
    }
  }

  // A large binary reply: its bytes whole, and only the first of them as text for the view.
  const std::size_t size = 3'000'001;
  const Json reply = execute({{"url", base_ + "/bytes?size=" + std::to_string(size)}});
  ASSERT_TRUE(reply.value("success", false)) << reply.value("error", "");
  EXPECT_EQ(reply["sizeBytes"], size);
  EXPECT_TRUE(reply.value("bodyBinary", false));
  const std::string bytes = base64_decode(reply.value("bodyBase64", ""));
  ASSERT_EQ(bytes.size(), size);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < size; ++i)
    if (static_cast<unsigned char>(bytes[i]) != i % 251) ++wrong;
  EXPECT_EQ(wrong, 0u);
  EXPECT_LT(reply["body"].get<std::string>().size(), 3u * 64 * 1024 + 1);
}

TEST_F(HttpExecute, BodyAboveTheCapEndsWithAnError) {
  HttpClientLimits limits;
  limits.max_body_bytes = 1024 * 1024;
  Json reply = execute_http_request({{"url", base_ + "/large?bytes=3000000"}}, limits);
  EXPECT_FALSE(reply["success"]);
  EXPECT_NE(reply["error"].get<std::string>().find("larger than the limit"), std::string::npos) << reply["error"];
  reply = execute_http_request({{"url", base_ + "/large?bytes=1048576"}}, limits);
  EXPECT_TRUE(reply["success"]);
  EXPECT_EQ(reply["sizeBytes"], 1048576);
}

TEST_F(HttpExecute, CertificateCheckedUnlessInsecureIsAskedPerRequest) {
  std::string https = test_env("ZORVA_TEST_HTTP_HTTPS");
  ASSERT_FALSE(https.empty());
  Json reply = execute({{"url", https + "/status/200"}});
  EXPECT_FALSE(reply["success"]);
  EXPECT_EQ(reply["status"], 0);
  EXPECT_NE(reply["error"].get<std::string>().find("certificate"), std::string::npos) << reply["error"];
  reply = execute({{"url", https + "/status/200"}, {"insecureSSL", true}});
  EXPECT_EQ(reply["status"], 200) << reply.dump();
  // The next request without the flag is checked again.
  reply = execute({{"url", https + "/status/200"}, {"insecureSSL", false}});
  EXPECT_FALSE(reply["success"]);
}

// Proxy variables in the service's environment are not followed: requests and their credentials go to
// the server named in the request, and the would-be proxy (a listening socket here) is never contacted.
TEST(HttpProxyEnvironment, RequestsGoStraightToTheirServer) {
  const std::string base = test_env("ZORVA_TEST_HTTP_HTTP");
  if (base.empty()) GTEST_SKIP() << "the HTTP fixture server is not running";
  const int proxy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(proxy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(proxy, 8), 0);
  ASSERT_EQ(::getsockname(proxy, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  Service service({{"http_proxy", url},
                   {"HTTP_PROXY", url},
                   {"https_proxy", url},
                   {"HTTPS_PROXY", url},
                   {"ALL_PROXY", url},
                   {"all_proxy", url},
                   {"no_proxy", ""},
                   {"NO_PROXY", ""}});
  const Json reply = service
                         .post("/api/http/execute", {{"url", base + "/echo/direct"},
                                                     {"timeoutMs", 10000},
                                                     {"authType", "bearer"},
                                                     {"authBearer", "not-for-a-proxy"}})
                         .json();
  EXPECT_EQ(reply.value("status", 0), 200) << reply.dump();
  EXPECT_EQ(Json::parse(reply.value("body", std::string("{}"))).value("path", ""), "/echo/direct");
  pollfd waiting{proxy, POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the service connected to the proxy of its environment";
  ::close(proxy);
}

TEST_F(HttpExecute, GraphQlEndpointAnswersAQuery) {
  Json seen = Json::parse(execute({{"url", test_env("ZORVA_TEST_HTTP_GRAPHQL")},
                                   {"method", "POST"},
                                   {"bodyType", "json"},
                                   {"body", R"({"query":"query($n:String){hello(name:$n)}","variables":{"n":"Ada"}})"},
                                   {"timeoutMs", 30000}})["body"]
                              .get<std::string>());
  EXPECT_EQ(seen["data"]["hello"], "Hello, Ada!");
}

}  // namespace
}  // namespace zorva::test
