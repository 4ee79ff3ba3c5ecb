// One HTTP request as the service reads it off the socket: Beast's parser, the request target and its
// query, the Origin and Host checks, routing and the JSON body of a route.
#include "api/errors.h"
#include "http/request_head.h"
#include "http/router.h"
#include "http/types.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace http = boost::beast::http;
using namespace zorva;

namespace {
const Router& router() {
  static const Router r = [] {
    Router out(failure_status);
    out.add_json("POST", "/api/query", BodyRule::Required, [](const Json& body, const PathParams&, const HttpRequest&) {
      return JsonReply(200, Json{{"success", true}, {"keys", body.is_object() ? body.size() : 0}});
    });
    out.add_json("GET", "/api/jobs/{id}", BodyRule::Ignored,
                 [](const Json&, const PathParams& p, const HttpRequest& req) {
                   return JsonReply(200, Json{{"id", p.at("id")}, {"query", req.query.size()}});
                 });
    out.add_pending("POST", "/api/dump", "Dump");
    return out;
  }();
  return r;
}
// A fixed token: requests that carry no Authorization header are given it, so inputs reach the routes;
// those that carry one are checked as sent.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const Gate& gate() {
  static const Gate g(GateSettings{.port = 39808, .token = kToken, .development = true, .extra_origins = {}});
  return g;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // the server never parses a request it received nothing of
  http::request_parser<http::string_body> parser;
  parser.eager(true);
  parser.body_limit(1024 * 1024);
  parser.header_limit(64 * 1024);
  boost::beast::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(data, size), ec);
  if (ec || !parser.is_done()) {
    if (ec || used == 0) return 0;
    parser.put_eof(ec);
    if (ec || !parser.is_done()) return 0;
  }
  auto& message = parser.get();
  HttpRequest request = request_head(message);
  if (message.find(http::field::authorization) == message.end())
    request.authorization = std::string("Bearer ") + kToken;
  request.body = message.body();
  try {
    (void)gate().handle(request, router());
  } catch (const std::exception&) {
    // The server answers 500 for these; a crash is what the fuzzer looks for.
  }
  return 0;
}
