// Multipart form-data and binary bodies of POST /http/execute against the loopback fixture server,
// which echoes each part it parsed; the upload limit and the refused part names.
#include "common/base64.h"
#include "http_client/http_client.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zorva::test {
namespace {

std::string b64(const std::string& bytes) { return base64_encode(bytes); }

class HttpUpload : public SharedService<HttpUpload> {
 public:
  static std::map<std::string, std::string> service_env() { return {}; }

 protected:
  void SetUp() override {
    base_ = test_env("ZORVA_TEST_HTTP_HTTP");
    if (base_.empty())
      GTEST_SKIP() << "the HTTP fixture server is not running (start it through scripts/lib/run-suites.sh)";
  }
  Json execute(const Json& request) {
    HttpResult result = service_->post("/api/http/execute", request);
    Json reply = result.json();
    reply["_httpStatus"] = result.status;
    return reply;
  }
  Json echo(const Json& request) {
    Json reply = execute(request);
    EXPECT_TRUE(reply.value("success", false)) << reply.dump();
    EXPECT_EQ(reply.value("status", 0), 200) << reply.dump();
    return Json::parse(reply.value("body", std::string("{}")));
  }
  std::string base_;
};

const std::string kFileBytes = std::string("PNG\0\xff\x01 line\r\nend", 17);

Json form_rows() {
  return Json::array({
      {{"key", "title"}, {"value", "It's \"quoted\" é😀"}, {"type", "text"}, {"enabled", true}},
      {{"key", "skipped"}, {"value", "no"}, {"type", "text"}, {"enabled", false}},
      {{"key", "upload"},
       {"type", "file"},
       {"fileName", "pic one.png"},
       {"contentType", "image/png"},
       {"contentBase64", b64(kFileBytes)}},
      {{"key", "empty"}, {"value", ""}, {"type", "text"}},
  });
}

TEST(HttpUploadChecks, Base64Decoding) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},          {"YQ==", std::string("a")},       {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")}, {"YW\r\nJj", std::string("abc")}, {"AP8=", std::string("\0\xff", 2)},
      {"YQ", std::nullopt},         {"Y===", std::nullopt},           {"YQ==YQ==", std::nullopt},
      {"Y!Q=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text, Base64Form::Strict), c.bytes) << c.text;
}

TEST_F(HttpUpload, FormDataPartsArriveAsSentAlsoAfterRedirects) {
  for (const std::string path : {"/echo/form", "/redirect/307?to=/echo/form", "/redirect/308?to=other"}) {
    SCOPED_TRACE(path);
    Json seen = echo({{"url", base_ + path},
                      {"method", "POST"},
                      {"bodyType", "form-data"},
                      {"formData", form_rows()},
                      {"headers", {{"Content-Type", "application/json"}}},
                      {"timeoutMs", 10000}});
    EXPECT_EQ(seen["headers"].value("content-type", "").rfind("multipart/form-data; boundary=", 0), 0u) << seen.dump();
    ASSERT_TRUE(seen.contains("parts")) << seen.dump();
    const Json& parts = seen["parts"];
    ASSERT_EQ(parts.size(), 3u) << parts.dump();
    EXPECT_EQ(parts[0], (Json{{"name", "title"}, {"value", "It's \"quoted\" é😀"}}));
    EXPECT_EQ(parts[1]["name"], "upload");
    EXPECT_EQ(parts[1]["fileName"], "pic one.png");
    EXPECT_EQ(parts[1]["type"], "image/png");
    EXPECT_EQ(base64_decode(parts[1]["base64"]), kFileBytes);
    EXPECT_EQ(parts[2], (Json{{"name", "empty"}, {"value", ""}}));
  }
  // A 303 turns it into a GET without a body.
  Json seen = echo({{"url", base_ + "/redirect/303?to=/echo/after"},
                    {"method", "POST"},
                    {"bodyType", "form-data"},
                    {"formData", form_rows()}});
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_FALSE(seen.contains("parts"));
}

TEST_F(HttpUpload, BinaryBodiesKeepEveryByteAndTheirType) {
  Json seen = echo({{"url", base_ + "/redirect/307?to=/echo/bin"},
                    {"method", "PUT"},
                    {"bodyType", "binary"},
                    {"bodyBase64", b64(kFileBytes)},
                    {"contentType", "image/png"}});
  EXPECT_EQ(seen["method"], "PUT");
  EXPECT_EQ(base64_decode(seen["bodyBase64"]), kFileBytes);
  EXPECT_EQ(seen["headers"]["content-type"], "image/png");
  seen = echo({{"url", base_ + "/echo/bin"}, {"method", "POST"}, {"bodyType", "binary"}, {"bodyBase64", b64("xyz")}});
  EXPECT_EQ(seen["headers"]["content-type"], "application/octet-stream");
  EXPECT_EQ(seen["body"], "xyz");
  seen = echo({{"url", base_ + "/echo/bin"},
               {"method", "POST"},
               {"bodyType", "binary"},
               {"bodyBase64", b64("xyz")},
               {"headers", {{"Content-Type", "text/csv"}}}});
  EXPECT_EQ(seen["headers"]["content-type"], "text/csv");
}

TEST_F(HttpUpload, RefusedPartsAndUploadsAboveTheLimitSendNothing) {
  auto with_row = [&](Json row) {
    return Json{
        {"url", base_ + "/echo"}, {"method", "POST"}, {"bodyType", "form-data"}, {"formData", Json::array({row})}};
  };
  const std::string eleven_mb(11u * 1024u * 1024u, 'x');
  struct Case {
    Json request;
    std::string error_part;
  } cases[] = {
      {with_row({{"key", "a\r\nContent-Type: x"}, {"value", "1"}}), "line break or NUL"},
      {with_row({{"key", "a\nb"}, {"value", "1"}}), "line break or NUL"},
      {with_row({{"key", std::string("a\0b", 3)}, {"value", "1"}}), "line break or NUL"},
      {with_row({{"key", "f"}, {"type", "file"}, {"fileName", "x\r\n.png"}, {"contentBase64", ""}}), "file name"},
      {with_row(
           {{"key", "f"}, {"type", "file"}, {"fileName", "x.png"}, {"contentType", "a\nb"}, {"contentBase64", ""}}),
       "content type"},
      {with_row({{"key", "f"}, {"type", "file"}, {"contentBase64", "not base64!"}}), "not valid Base64"},
      {with_row({{"key", "f"}, {"type", "file"}, {"contentBase64", b64(eleven_mb)}}), "upload limit of 10 MB"},
      {{{"url", base_ + "/echo"}, {"method", "POST"}, {"bodyType", "form-data"}, {"formData", {{"a", "b"}}}},
       "must be a list"},
      {{{"url", base_ + "/echo"}, {"method", "POST"}, {"bodyType", "binary"}, {"bodyBase64", "%%"}},
       "not valid Base64"},
      {{{"url", base_ + "/echo"}, {"method", "POST"}, {"bodyType", "binary"}, {"bodyBase64", b64(eleven_mb)}},
       "upload limit of 10 MB"},
      {{{"url", base_ + "/echo"},
        {"method", "POST"},
        {"bodyType", "binary"},
        {"bodyBase64", ""},
        {"contentType", "a\r\nb"}},
       "line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error_part);
    Json reply = execute(c.request);
    EXPECT_EQ(reply["_httpStatus"], 400) << reply.dump().substr(0, 300);
    EXPECT_NE(reply.value("error", std::string()).find(c.error_part), std::string::npos)
        << reply.value("error", std::string());
  }
  // Exactly at the limit is sent.
  Json seen = echo({{"url", base_ + "/echo"},
                    {"method", "POST"},
                    {"bodyType", "binary"},
                    {"bodyBase64", b64(std::string(10u * 1024u * 1024u, 'y'))}});
  EXPECT_EQ(seen["bodyBase64"].get<std::string>().size(), b64(std::string(10u * 1024u * 1024u, 'y')).size());
}

}  // namespace
}  // namespace zorva::test
