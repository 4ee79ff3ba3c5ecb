#pragma once
// Route table and the request gate (Host check, Origin allow-list, CORS). Call areas register their
// routes here; the server only hands over parsed requests and sends back the replies.
#include "common/json.h"
#include "http/types.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorva {

using PathParams = std::map<std::string, std::string>;
using RawHandler = std::function<HttpResponse(const HttpRequest&, const PathParams&)>;

// A JSON call: gets the parsed body (an object; `{}` for calls without a body) and answers a JSON
// value. Throwing ApiError sets the status; other exceptions become 500.
struct JsonReply {
  JsonReply() = default;
  JsonReply(int status_code, Json json) : status(status_code), body(std::move(json)) {}
  int status = 200;
  Json body;
  std::string raw;  // ready JSON text that replaces `body` when set (large replies)
};
using JsonHandler = std::function<JsonReply(const Json& body, const PathParams&, const HttpRequest&)>;

enum class BodyRule { Required, Ignored };

HttpResponse json_response(int status, const Json& body);

class Router {
 public:
  void add(const std::string& method, const std::string& pattern, RawHandler handler);
  void add_json(const std::string& method, const std::string& pattern, BodyRule rule, JsonHandler handler);
  // Answers "<feature> is not available in this service build yet" until an area registers the route.
  void add_pending(const std::string& method, const std::string& pattern, const std::string& feature);
  bool has(const std::string& method, const std::string& pattern) const;

  // Routes a request whose path starts after the "/api" prefix.
  HttpResponse route(const HttpRequest& request) const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> parts;
    RawHandler handler;
    bool pending = false;
  };
  std::vector<Route> routes_;
};

// The checks every request passes before it reaches a route.
class Gate {
 public:
  Gate(int port, const std::vector<std::string>& extra_origins);
  // Full handling of one request: checks, preflight, routing, CORS headers.
  HttpResponse handle(const HttpRequest& request, const Router& router) const;
  bool origin_allowed(const std::string& origin) const;
  bool host_allowed(const std::string& host) const;

 private:
  int port_;
  std::set<std::string> origins_;
};

std::vector<std::string> split_origins(const std::string& comma_separated);

}  // namespace zorva
