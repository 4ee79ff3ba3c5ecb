#pragma once
// Route table and the request gate (Host check, Origin allow-list, CORS). Call areas register their
// routes here; the server only hands over parsed requests and sends back the replies.
#include "common/json.h"
#include "http/types.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zorva {

using PathParams = std::map<std::string, std::string>;
using RawHandler = std::function<HttpResponse(const HttpRequest&, const PathParams&)>;

// A JSON call: gets the parsed body (an object; `{}` for calls without a body) and answers a JSON
// value. A failure it throws is answered `{success: false, error}` with the status the router's
// FailureStatus gives it (the call layer's mapping, api/errors.h).
struct JsonReply {
  JsonReply() = default;
  JsonReply(int status_code, Json json) : status(status_code), body(std::move(json)) {}
  int status = 200;
  Json body;
  std::string raw;  // ready JSON text that replaces `body` when set (large replies)
  std::vector<std::shared_ptr<const std::string>> pieces;  // or the text in pieces (see HttpResponse)
};
using JsonHandler = std::function<JsonReply(const Json& body, const PathParams&, const HttpRequest&)>;

enum class BodyRule { Required, Ignored };

HttpResponse json_response(int status, const Json& body);

// The reply status of a failure a call throws.
using FailureStatus = int (*)(const std::exception& error);

class Router {
 public:
  explicit Router(FailureStatus failure_status) : failure_status_(failure_status) {}
  void add(const std::string& method, const std::string& pattern, RawHandler handler);
  void add_json(const std::string& method, const std::string& pattern, BodyRule rule, JsonHandler handler);
  // Answers "<feature> is not available in this service build yet" until an area registers the route.
  void add_pending(const std::string& method, const std::string& pattern, const std::string& feature);
  bool has(const std::string& method, const std::string& pattern) const;
  // A WebSocket address (path after "/api"); the server upgrades requests to it after the gate's checks.
  void add_websocket(const std::string& path, WsOpener opener);
  const WsOpener* websocket(const std::string& path) const;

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
  FailureStatus failure_status_;
  std::vector<Route> routes_;
  std::map<std::string, WsOpener> websockets_;
};

class TicketBook;

struct GateSettings {
  int port = 39808;
  std::string token;                       // every call must carry it
  std::shared_ptr<TicketBook> tickets;     // link tickets (a book of its own when none is given)
  bool development = false;                // also accept the development server's page origins
  std::vector<std::string> extra_origins;  // more page origins (tests)
};

// The checks every request passes before it reaches a route: Host, Origin, then the service token
// (`Authorization: Bearer <token>`). The token is never taken from an address: where no header can be
// sent (GET on the plain download links, the WebSocket upgrade) a `ticket` parameter from POST /tickets
// stands in for it. Preflights and the proof call need no token. The listener runs these checks on the
// request head, before any byte of its body is read.
class Gate {
 public:
  // What the gate makes of a request head.
  enum class Verdict {
    Refused,  // answer the refusal and close; read nothing more
    Open,     // a preflight or the proof call: no token, answered from the head (no body is read)
    Caller,   // carries the token: the call's own body limit applies
  };
  explicit Gate(GateSettings settings);
  // Full handling of one request: checks, preflight, routing, CORS headers.
  HttpResponse handle(const HttpRequest& request, const Router& router) const;
  // The checks alone, on a request head; `refusal` is filled (with CORS headers) when refused. A link
  // ticket the head carries is used up here: follow with answer(), not handle().
  Verdict check(const HttpRequest& head, const Router& router, HttpResponse& refusal) const;
  // The answer to a request that check() let in: preflight, proof or route, with CORS headers.
  HttpResponse answer(const HttpRequest& request, const Router& router) const;
  bool origin_allowed(const std::string& origin) const;
  bool host_allowed(const std::string& host) const;
  // Empty when the request may pass; else the reason it may not.
  std::string token_refusal(const HttpRequest& request, const Router& router) const;

 private:
  int port_;
  std::string token_;
  std::shared_ptr<TicketBook> tickets_;
  std::set<std::string> origins_;
};

// POST /tickets {target: "/sftp/download?connectionId=…&path=…"}: a ticket for one plain download link or
// WebSocket address (path after "/api"), which the page appends to it as `ticket`.
void add_ticket_route(Router& router, std::shared_ptr<TicketBook> tickets);

// Request body limits: a small one for ordinary calls, the large one only where imports and uploads need it.
struct BodyLimits {
  std::size_t normal = 16ull * 1024 * 1024;
  std::size_t large = 512ull * 1024 * 1024;
  std::size_t document = 24ull * 1024 * 1024;  // one MongoDB document write
  std::size_t for_target(const std::string& method, const std::string& target) const;
  // Calls whose body is a file: it is written to a temporary file as it arrives, never held in memory.
  static bool to_file(const std::string& method, const std::string& target);
};

// Calls reached by a plain link (a download the page hands to the browser), which cannot carry a header
// and so may carry a link ticket as a `ticket` query parameter; path after "/api", `{name}` for a segment.
bool is_link_route(const std::string& method, const std::string& path);

std::vector<std::string> split_origins(const std::string& comma_separated);

}  // namespace zorva
