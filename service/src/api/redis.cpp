// The key manager's calls on a key-value store. Each call opens its own short session through the
// engine registry (Redis: connect, AUTH, SELECT), does its work and closes it.
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/engine.h"
#include "db/engine_registry.h"
#include "db/key_value.h"

#include <algorithm>

namespace zorva {
namespace {

// The body's key: `keyHex` (the exact bytes of a key that is not valid UTF-8) or the text `key`.
std::string key_of(const Json& body) {
  const std::string hex = text_field(body, "keyHex");
  if (!hex.empty()) return key_value::from_hex(hex);
  const std::string key = text_field(body, "key");
  if (key.empty()) throw bad_request("Field 'key' is required");
  return key;
}

// Runs `fn` on a session for the body's connection and `db`; a failure (a domain error) gets its
// status where every failure does (api/errors.cpp).
template <typename Fn>
JsonReply with_redis(ServiceContext& context, const Json& body, bool profile_is_body, Fn&& fn) {
  Json profile = profile_is_body ? body : body.value("connection", Json());
  if (profile.is_null()) throw bad_request("Field 'connection' (the connection profile) is required");
  if (!profile.is_object()) throw bad_request("Field 'connection' (the connection profile) is required");
  // Calls that name their database do not depend on the profile's default.
  const std::string database = profile_is_body ? "" : std::to_string(int_field(body, "db", 0));
  auto session = open_capability<KeyValueSession>(context.connections->fill_secrets(profile), database);
  Json reply = fn(*session);
  Json out = {{"success", true}};
  for (auto it = reply.begin(); it != reply.end(); ++it) out[it.key()] = it.value();
  return JsonReply{200, out};
}

}  // namespace

void register_redis_routes(Router& router, ServiceContext& context) {
  // `action`: the audit record of a write that succeeded (reads record nothing).
  auto add = [&router, &context](const char* path, bool profile_is_body, auto fn, const char* action = nullptr) {
    router.add_json(
        "POST", path, BodyRule::Required,
        [&context, profile_is_body, fn, action](const Json& body, const PathParams&, const HttpRequest&) {
          JsonReply reply = with_redis(context, body, profile_is_body, [&](KeyValueSession& s) { return fn(s, body); });
          if (action != nullptr && reply.status == 200) {
            const bool flush = std::string(action) == "FLUSHDB";
            std::string target = flush ? "db" + std::to_string(int_field(body, "db", 0)) : "";
            if (!flush) {
              const std::string hex = text_field(body, "keyHex");
              target = hex.empty() ? text_field(body, "key") : key_value::escape_bytes(key_value::from_hex(hex));
            }
            record_audit(context, {.category = flush ? "DANGER" : "CACHE",
                                   .action = std::string("REDIS ") + action,
                                   .target = target,
                                   .database = std::to_string(int_field(body, "db", 0)),
                                   .connection = connection_label(body.value("connection", Json()))});
          }
          return reply;
        });
  };
  add("/redis/test", true, [](KeyValueSession& s, const Json&) { return connection_ok(s); });
  add("/redis/keys", false, [](KeyValueSession& s, const Json& body) {
    std::int64_t limit = int_field(body, "limit", 500);
    limit = std::clamp<std::int64_t>(limit <= 0 ? 500 : limit, 1, 10000);
    return s.keys(text_field(body, "pattern", "*"), static_cast<std::size_t>(limit));
  });
  add("/redis/get", false, [](KeyValueSession& s, const Json& body) { return s.get(key_of(body)); });
  add(
      "/redis/set", false,
      [](KeyValueSession& s, const Json& body) {
        std::string type = text_field(body, "type", "string");
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
        s.set(key_of(body), type, body.value("value", Json("")), int_field(body, "ttlSec", -1));
        return Json::object();
      },
      "SET");
  add(
      "/redis/ttl", false,
      [](KeyValueSession& s, const Json& body) {
        if (!body.contains("ttlSec")) throw bad_request("Field 'ttlSec' is required");
        s.expire(key_of(body), int_field(body, "ttlSec", -1));
        return Json::object();
      },
      "EXPIRE");
  add(
      "/redis/delete", false,
      [](KeyValueSession& s, const Json& body) {
        const std::string key = key_of(body);
        if (!s.remove(key))
          throw NotFound("Key \"" + key_value::escape_bytes(key) +
                         "\" does not exist (it may have been deleted or may have expired)");
        return Json::object();
      },
      "DEL");
  add(
      "/redis/flush", false,
      [](KeyValueSession& s, const Json&) {
        s.flush();
        return Json::object();
      },
      "FLUSHDB");
  add("/redis/info", false, [](KeyValueSession& s, const Json&) { return Json{{"info", s.info()}}; });
}

}  // namespace zorva
