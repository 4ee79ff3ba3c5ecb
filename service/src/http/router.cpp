#include "http/router.h"

#include "common/coded_error.h"
#include "http/auth.h"

#include <algorithm>
#include <iostream>

namespace zorva {
namespace {

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string url_decode(const std::string& text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (c == '+' && plus_is_space) ? ' ' : c;
  }
  return out;
}

void parse_target(const std::string& target, std::string& path, std::map<std::string, std::string>& query) {
  auto question = target.find('?');
  path = url_decode(target.substr(0, question), false);
  if (question == std::string::npos) return;
  std::string rest = target.substr(question + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t amp = rest.find('&', start);
    std::string pair = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string key = url_decode(pair.substr(0, eq), true);
      std::string value = eq == std::string::npos ? "" : url_decode(pair.substr(eq + 1), true);
      query.emplace(key, value);
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
}

HttpResponse json_response(int status, const Json& body) {
  HttpResponse response;
  response.status = status;
  response.body = dump_json(body);
  return response;
}

void Router::add(const std::string& method, const std::string& pattern, RawHandler handler) {
  for (auto& route : routes_) {
    if (route.method == method && route.pattern == pattern) {
      route.handler = std::move(handler);
      route.pending = false;
      return;
    }
  }
  routes_.push_back(Route{method, pattern, split_path(pattern), std::move(handler), false});
}

void Router::add_json(const std::string& method, const std::string& pattern, BodyRule rule, JsonHandler handler) {
  add(method, pattern,
      [rule, status_of = failure_status_, handler = std::move(handler)](const HttpRequest& request,
                                                                        const PathParams& params) {
        try {
          Json body = Json::object();
          if (rule == BodyRule::Required) {
            if (request.body.find_first_not_of(" \t\r\n") == std::string::npos)
              throw bad_request("Request body is empty; a JSON object is expected");
            try {
              body = parse_json_text(request.body);
            } catch (const JsonTooDeep&) {
              throw bad_request("Request body is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
            } catch (const Json::parse_error&) {
              throw bad_request("Request body is not valid JSON");
            } catch (const Json::out_of_range&) {
              throw bad_request("Request body holds a number too large to read");
            }
            if (!body.is_object()) throw bad_request("Request body must be a JSON object");
          }
          JsonReply reply = handler(body, params, request);
          if (!reply.pieces.empty()) {
            HttpResponse response;
            response.status = reply.status;
            response.pieces = std::move(reply.pieces);
            return response;
          }
          if (!reply.raw.empty()) {
            HttpResponse response;
            response.status = reply.status;
            response.body = std::move(reply.raw);
            return response;
          }
          return json_response(reply.status, reply.body);
        } catch (const std::exception& error) {
          return json_response(status_of(error), failure_reply(error));
        }
      });
}

void Router::add_pending(const std::string& method, const std::string& pattern, const std::string& feature) {
  if (has(method, pattern)) return;
  std::string message = feature + " is not available in this service build yet";
  routes_.push_back(
      Route{method, pattern, split_path(pattern),
            [message](const HttpRequest&, const PathParams&) { return json_response(501, failure(message)); }, true});
}

bool Router::has(const std::string& method, const std::string& pattern) const {
  for (const auto& route : routes_)
    if (route.method == method && route.pattern == pattern) return true;
  return false;
}

HttpResponse Router::route(const HttpRequest& request) const {
  const auto parts = split_path(request.path);
  bool path_known = false;
  // Literal segments win over parameters: `/jobs/dump-sql` is not `/jobs/{id}`.
  const Route* best = nullptr;
  int best_literals = -1;
  PathParams best_params;
  for (const auto& route : routes_) {
    if (route.parts.size() != parts.size()) continue;
    PathParams params;
    int literals = 0;
    bool match = true;
    for (size_t i = 0; i < parts.size() && match; ++i) {
      const std::string& want = route.parts[i];
      if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
        params[want.substr(1, want.size() - 2)] = parts[i];
      } else if (want == parts[i]) {
        ++literals;
      } else {
        match = false;
      }
    }
    if (!match) continue;
    path_known = true;
    if (route.method != request.method) continue;
    if (literals > best_literals) {
      best = &route;
      best_literals = literals;
      best_params = std::move(params);
    }
  }
  if (best) return best->handler(request, best_params);
  if (path_known) return json_response(405, failure("Method " + request.method + " is not allowed on " + request.path));
  return json_response(404, failure("Unknown call: " + request.method + " /api" + request.path));
}

std::vector<std::string> split_origins(const std::string& comma_separated) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    auto b = current.find_first_not_of(" \t");
    auto e = current.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(current.substr(b, e - b + 1));
    current.clear();
  };
  for (char c : comma_separated) {
    if (c == ',')
      flush();
    else
      current += c;
  }
  flush();
  return out;
}

Gate::Gate(GateSettings settings)
    : port_(settings.port),
      token_(std::move(settings.token)),
      tickets_(settings.tickets ? std::move(settings.tickets) : std::make_shared<TicketBook>()) {
  origins_ = {"zorva://localhost"};
  if (settings.development) origins_.insert({"http://localhost:5173", "http://127.0.0.1:5173"});
  for (const auto& origin : settings.extra_origins) {
    std::string o = origin;
    while (!o.empty() && o.back() == '/') o.pop_back();
    if (!o.empty()) origins_.insert(o);
  }
}

bool Gate::origin_allowed(const std::string& origin) const { return origins_.count(origin) > 0; }

bool Gate::host_allowed(const std::string& host) const {
  const std::string suffix = ":" + std::to_string(port_);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

bool is_link_route(const std::string& method, const std::string& path) {
  // Downloads the page gives the browser as plain links.
  static const std::vector<std::vector<std::string>> links = {
      split_path("/sftp/download"),
      split_path("/audit/download"),
      split_path("/jobs/{id}/download"),
  };
  if (method != "GET") return false;
  const auto parts = split_path(path);
  for (const auto& link : links) {
    if (link.size() != parts.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < parts.size() && match; ++i) {
      const std::string& want = link[i];
      match = (want.size() > 2 && want.front() == '{' && want.back() == '}') || want == parts[i];
    }
    if (match) return true;
  }
  return false;
}

std::string Gate::token_refusal(const HttpRequest& request, const Router& router) const {
  static const std::string who = "This service answers only ZorvaSQL Studio: ";
  const std::string& auth = request.authorization;
  if (auth.size() > 7 && (auth.compare(0, 7, "Bearer ") == 0 || auth.compare(0, 7, "bearer ") == 0)) {
    if (!same_token(auth.substr(7), token_)) return who + "the service token is wrong";
    return "";
  }
  if (auto it = request.query.find("ticket"); it != request.query.end()) {
    // A link (or the terminal) carries a ticket made for it; whatever the outcome, the ticket is spent.
    const std::string inner = request.path.rfind("/api/", 0) == 0 ? request.path.substr(4) : "";
    const std::string why = tickets_->redeem(it->second, inner, request.query);
    if (!why.empty()) return who + why;
    if (request.method != "GET" ||
        !(is_link_route(request.method, inner) || (request.upgrade && router.websocket(inner))))
      return who + "a ticket is taken only on download links and the terminal";
    return "";
  }
  if (request.query.count("token"))
    return who + "the service token is never taken from an address; send it as an Authorization header";
  return who + "the request carries no service token";
}

void add_ticket_route(Router& router, std::shared_ptr<TicketBook> tickets) {
  router.add_json("POST", "/tickets", BodyRule::Required,
                  [&router, tickets](const Json& body, const PathParams&, const HttpRequest&) {
                    std::string target = text_field(body, "target");
                    if (target.rfind("/api/", 0) == 0) target = target.substr(4);
                    std::string path;
                    std::map<std::string, std::string> query;
                    parse_target(target, path, query);
                    if (query.count("ticket") || query.count("token"))
                      throw bad_request("The address for a ticket must carry no ticket or token");
                    if (!is_link_route("GET", path) && !router.websocket(path))
                      throw bad_request("Tickets are made only for download links and the terminal, not for " +
                                        (path.empty() ? std::string("an empty address") : path));
                    const std::string ticket = tickets->issue(path, query);
                    return JsonReply{
                        200, Json{{"success", true}, {"ticket", ticket}, {"expiresInMs", tickets->lifetime().count()}}};
                  });
}

std::size_t BodyLimits::for_target(const std::string& method, const std::string& target) const {
  // Calls that carry whole files: imports, uploads, restores, SQL files, edited remote files.
  static const std::set<std::string> large_calls = {
      "/api/jobs/import", "/api/uploads",    "/api/data/import",         "/api/jobs/execute-sql",
      "/api/sftp/upload", "/api/sftp/write", "/api/connections/restore", "/api/connections/migrate-navicat",
  };
  std::string path;
  std::map<std::string, std::string> query;
  parse_target(target, path, query);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (method == "POST" && large_calls.count(path)) return large;
  // A MongoDB document may be 16 MB as BSON; its JSON text a little more. The service checks the exact size.
  if (method == "POST" && path == "/api/mongo/document/save") return std::min(document, large);
  return std::min(normal, large);
}

bool BodyLimits::to_file(const std::string& method, const std::string& target) {
  if (method != "POST") return false;
  std::string path;
  std::map<std::string, std::string> query;
  parse_target(target, path, query);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path == "/api/uploads" || path == "/api/sftp/upload";
}

void Router::add_websocket(const std::string& path, WsOpener opener) { websockets_[path] = std::move(opener); }

const WsOpener* Router::websocket(const std::string& path) const {
  auto it = websockets_.find(path);
  return it == websockets_.end() ? nullptr : &it->second;
}

Gate::Verdict Gate::check(const HttpRequest& head, const Router& router, HttpResponse& refusal) const {
  Verdict verdict = Verdict::Caller;
  if (!head.has_host || !host_allowed(head.host)) {
    refusal = json_response(403, failure("Host not allowed"));
    verdict = Verdict::Refused;
  } else if (head.has_origin && !origin_allowed(head.origin)) {
    refusal = json_response(403, failure("Origin not allowed"));
    verdict = Verdict::Refused;
  } else if (head.method == "OPTIONS" || (head.method == "GET" && head.path == "/api/auth/proof")) {
    return Verdict::Open;
  } else if (auto why = token_refusal(head, router); !why.empty()) {
    refusal = json_response(401, failure(why));
    refusal.headers.emplace_back("WWW-Authenticate", "Bearer");
    verdict = Verdict::Refused;
  }
  // The page may read why it was refused; a foreign origin learns nothing.
  if (verdict == Verdict::Refused && head.has_origin && origin_allowed(head.origin)) {
    refusal.headers.emplace_back("Access-Control-Allow-Origin", head.origin);
    refusal.headers.emplace_back("Vary", "Origin");
  }
  return verdict;
}

HttpResponse Gate::handle(const HttpRequest& request, const Router& router) const {
  HttpResponse refusal;
  if (check(request, router, refusal) == Verdict::Refused) return refusal;
  return answer(request, router);
}

HttpResponse Gate::answer(const HttpRequest& request, const Router& router) const {
  HttpResponse response;
  if (request.method == "OPTIONS") {
    response.status = 204;
    response.content_type.clear();
    response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
    response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type, Authorization");
    response.headers.emplace_back("Access-Control-Max-Age", "600");
  } else if (request.method == "GET" && request.path == "/api/auth/proof") {
    // A launcher finding a service already on the port asks it to prove the token it holds. The
    // answer shows knowledge of the token without revealing it, so the call needs none.
    auto it = request.query.find("challenge");
    std::string proof = it == request.query.end() ? "" : token_proof(token_, it->second);
    response = proof.empty() ? json_response(400, failure("challenge must be 32 to 128 lower-case hex digits"))
                             : json_response(200, Json{{"success", true}, {"proof", proof}});
  } else if (request.path == "/api" || request.path.rfind("/api/", 0) == 0) {
    HttpRequest inner = request;
    inner.path = request.path.substr(4);
    if (inner.path.empty()) inner.path = "/";
    response = router.route(inner);
  } else {
    response = json_response(404, failure("Unknown call: " + request.method + " " + request.path));
  }
  if (request.has_origin) {
    response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
    response.headers.emplace_back("Vary", "Origin");
  }
  return response;
}

}  // namespace zorva
