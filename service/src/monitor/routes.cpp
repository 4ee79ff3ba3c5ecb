// POST /monitor/server, /monitor/kill, /advisor/scan and /advisor/optimize.
#include "api/routes.h"
#include "db/engine.h"
#include "monitor/monitor.h"

#include <algorithm>
#include <cctype>

namespace zorva {
namespace {

std::string engine_of(const Json& profile) {
  std::string type = text_field(profile, "type");
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type == "mariadb" ? "mysql" : type;
}

// Runs `fn` on a session for the profile; engine failures become `{success:false, error}`. A session
// that failed is closed rather than handed to the next request (the server may have gone away).
template <typename Fn>
JsonReply with_session(ServiceContext& context, const Json& profile, Fn&& fn) {
  auto lease = context.sessions->acquire(context.connections->fill_secrets(profile), "");
  try {
    return JsonReply{200, fn(*lease)};
  } catch (const ApiError&) {
    throw;
  } catch (const std::exception& e) {
    lease.discard();
    return JsonReply{500, failure(e.what())};
  }
}

const char* const kNoServerSessions =
    "The server monitor needs a database server; a SQLite file has no server sessions to list or kill";

const char* const kNotOnPostgres = "The server monitor and health advisor are not available for PostgreSQL in this service build yet";

}  // namespace

void register_monitor_routes(Router& router, ServiceContext& context) {
  router.add_json("POST", "/monitor/server", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
    // The monitor sends the address fields only: the engine comes from the saved profile with that id.
    Json profile = profile_field(body);
    if (engine_of(profile).empty()) {
      const auto saved = context.connections->find(text_field(profile, "id"));
      profile["type"] = saved ? engine_of(*saved) : std::string("mysql");
      if (profile["type"] == "") profile["type"] = "mysql";
    }
    const std::string engine = engine_of(profile);
    if (engine == "sqlite") throw bad_request(kNoServerSessions);
    if (engine == "postgres" || engine == "postgresql") throw ApiError(501, kNotOnPostgres);
    return with_session(context, profile, [](Session& s) { return monitor::mysql_server_state(s); });
  });
  router.add_json("POST", "/monitor/kill", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
    const Json& profile = profile_field(body);
    if (engine_of(profile) == "sqlite") throw bad_request(kNoServerSessions);
    if (engine_of(profile).rfind("postgres", 0) == 0) throw ApiError(501, kNotOnPostgres);
    auto it = body.find("processId");
    if (it == body.end()) throw bad_request("Field 'processId' is required");
    const std::int64_t id = monitor::parse_process_id(*it);
    return with_session(context, profile, [id](Session& s) {
      monitor::mysql_kill(s, id);
      return Json{{"success", true}};
    });
  });
  router.add_json("POST", "/advisor/scan", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
    // The body is the profile itself; a failed scan is told by a non-empty `error`.
    const bool sqlite = engine_of(body) == "sqlite";
    if (engine_of(body).rfind("postgres", 0) == 0) throw ApiError(501, kNotOnPostgres);
    JsonReply reply = with_session(context, body, [sqlite](Session& s) {
      Json report = sqlite ? monitor::sqlite_scan(s) : monitor::mysql_scan(s);
      report["success"] = true;
      report["error"] = "";
      return report;
    });
    return reply;
  });
  router.add_json("POST", "/advisor/optimize", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
    const Json& profile = profile_field(body);
    const std::string schema = required_text_field(body, "schema");
    const std::string table = required_text_field(body, "table");
    const bool sqlite = engine_of(profile) == "sqlite";
    if (engine_of(profile).rfind("postgres", 0) == 0) throw ApiError(501, kNotOnPostgres);
    return with_session(context, profile, [&](Session& s) {
      if (sqlite) monitor::sqlite_optimize(s, schema, table);
      else monitor::mysql_optimize(s, schema, table);
      return Json{{"success", true}};
    });
  });
}

}  // namespace zorva
