// Redis: the connection test and the key manager's calls. Each call opens its own short session
// (connect, AUTH, SELECT), does its work and closes it.
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/connect.h"
#include "db/engine_registry.h"
#include "db/redis/redis_session.h"

#include <algorithm>

namespace zorva {
namespace {

redis::Target target_of(const Json& profile) {
  if (!profile.is_object()) throw bad_request("Field 'connection' (the connection profile) is required");
  if (!is_redis_profile(profile))
    throw bad_request("Not a Redis connection (type '" + text_field(profile, "type") + "')");
  // Never fall back to plain text when the profile asks for TLS: the password would travel in clear.
  if (bool_field(profile, "ssl", false)) throw ApiError(501, "TLS to Redis is not available in this service build yet");
  redis::Target target;
  const ServerAddress address = server_address(profile, engine_entry("redis").default_port);
  target.host = address.host;
  target.port = address.port;
  target.user = text_field(profile, "user");
  if (target.user.empty()) target.user = text_field(profile, "username");
  target.password = text_field(profile, "password");
  // The profile's default database index ("0" … "15"); the calls of the key manager name theirs.
  const std::string database = text_field(profile, "database");
  const auto digits = database.find_first_not_of("0123456789");
  if (database.empty())
    target.db = 0;
  else if (digits != std::string::npos || database.size() > 6)
    throw bad_request("Default DB index must be a number (0 - 15), not '" + database + "'");
  else
    target.db = std::stoi(database);
  return target;
}

// The body's key: `keyHex` (the exact bytes of a key that is not valid UTF-8) or the text `key`.
std::string key_of(const Json& body) {
  const std::string hex = text_field(body, "keyHex");
  if (!hex.empty()) return redis::from_hex(hex);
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
  Json filled = context.connections->fill_secrets(profile);
  // Calls that name their database do not depend on the profile's default.
  if (!profile_is_body && filled.is_object()) filled["database"] = "";
  redis::Target target = target_of(filled);
  if (!profile_is_body) {
    const std::int64_t db = int_field(body, "db", 0);
    if (db < 0 || db > 1000000) throw bad_request("Database index " + std::to_string(db) + " is out of range");
    target.db = static_cast<int>(db);
  }
  auto session = redis::Session::open(target);
  Json reply = fn(*session);
  Json out = {{"success", true}};
  for (auto it = reply.begin(); it != reply.end(); ++it) out[it.key()] = it.value();
  return JsonReply{200, out};
}

Json test_reply(redis::Session& s) {
  const std::string version = s.version();
  return Json{{"message", "Connection OK! (Redis " + version + ")"}, {"version", version}};
}

}  // namespace

bool is_redis_profile(const Json& profile) {
  const EngineEntry* engine = find_engine(text_field(profile, "type"));
  return engine && engine->kind == EngineKind::KeyValue;
}

JsonReply test_redis_profile(ServiceContext& context, const Json& profile) {
  return with_redis(context, profile, true, test_reply);
}

void register_redis_routes(Router& router, ServiceContext& context) {
  // `action`: the audit record of a write that succeeded (reads record nothing).
  auto add = [&router, &context](const char* path, bool profile_is_body, auto fn, const char* action = nullptr) {
    router.add_json("POST", path, BodyRule::Required,
                    [&context, profile_is_body, fn, action](const Json& body, const PathParams&, const HttpRequest&) {
                      JsonReply reply =
                          with_redis(context, body, profile_is_body, [&](redis::Session& s) { return fn(s, body); });
                      if (action != nullptr && reply.status == 200) {
                        const bool flush = std::string(action) == "FLUSHDB";
                        std::string target = flush ? "db" + std::to_string(int_field(body, "db", 0)) : "";
                        if (!flush) {
                          const std::string hex = text_field(body, "keyHex");
                          target = hex.empty() ? text_field(body, "key") : redis::escape_bytes(redis::from_hex(hex));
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
  add("/redis/test", true, [](redis::Session& s, const Json&) { return test_reply(s); });
  add("/redis/keys", false, [](redis::Session& s, const Json& body) {
    std::int64_t limit = int_field(body, "limit", 500);
    limit = std::clamp<std::int64_t>(limit <= 0 ? 500 : limit, 1, 10000);
    return s.keys(text_field(body, "pattern", "*"), static_cast<std::size_t>(limit));
  });
  add("/redis/get", false, [](redis::Session& s, const Json& body) { return s.get(key_of(body)); });
  add(
      "/redis/set", false,
      [](redis::Session& s, const Json& body) {
        std::string type = text_field(body, "type", "string");
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
        s.set(key_of(body), type, body.value("value", Json("")), int_field(body, "ttlSec", -1));
        return Json::object();
      },
      "SET");
  add(
      "/redis/ttl", false,
      [](redis::Session& s, const Json& body) {
        if (!body.contains("ttlSec")) throw bad_request("Field 'ttlSec' is required");
        s.expire(key_of(body), int_field(body, "ttlSec", -1));
        return Json::object();
      },
      "EXPIRE");
  add(
      "/redis/delete", false,
      [](redis::Session& s, const Json& body) {
        const std::string key = key_of(body);
        if (!s.remove(key))
          throw NotFound("Key \"" + redis::escape_bytes(key) +
                         "\" does not exist (it may have been deleted or may have expired)");
        return Json::object();
      },
      "DEL");
  add(
      "/redis/flush", false,
      [](redis::Session& s, const Json&) {
        s.flush();
        return Json::object();
      },
      "FLUSHDB");
  add("/redis/info", false, [](redis::Session& s, const Json&) { return Json{{"info", s.info()}}; });
}

}  // namespace zorva
