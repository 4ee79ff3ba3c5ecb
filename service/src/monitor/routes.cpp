// POST /monitor/server, /monitor/kill, /advisor/scan and /advisor/optimize.
#include "api/routes.h"
#include "api/errors.h"
#include "db/engine.h"
#include "db/engine_registry.h"
#include "monitor/monitor.h"

#include <algorithm>
#include <cctype>

namespace zorva {
namespace {

std::string engine_of(const Json& profile) { return engine_id(text_field(profile, "type")); }

// Runs `fn` on a session for the profile; engine failures become `{success:false, error}`. A session
// that failed is closed rather than handed to the next request (the server may have gone away).
template <typename Fn>
JsonReply with_session(ServiceContext& context, const Json& profile, Fn&& fn) {
  auto lease = context.sessions->acquire(context.connections->fill_secrets(profile), "");
  try {
    return JsonReply{200, fn(*lease)};
  } catch (const std::exception& e) {
    rethrow_if_request_failure();
    lease.discard();
    return JsonReply{500, failure(e.what())};
  }
}

const char* const kNoServerSessions =
    "The server monitor needs a database server; a SQLite file has no server sessions to list or kill";

}  // namespace

void register_monitor_routes(Router& router, ServiceContext& context) {
  router.add_json("POST", "/monitor/server", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    // The monitor sends the address fields only: the engine comes from the saved profile with that id.
                    Json profile = profile_field(body);
                    if (engine_of(profile).empty()) {
                      const auto saved = context.connections->find(text_field(profile, "id"));
                      profile["type"] = saved ? engine_of(*saved) : std::string("mysql");
                      if (profile["type"] == "") profile["type"] = "mysql";
                    }
                    const std::string engine = engine_of(profile);
                    if (engine == "sqlite") throw bad_request(kNoServerSessions);
                    const bool postgres = engine == "postgres";
                    return with_session(context, profile, [postgres](Session& s) {
                      return postgres ? monitor::pg_server_state(s) : monitor::mysql_server_state(s);
                    });
                  });
  router.add_json("POST", "/monitor/kill", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const Json& profile = profile_field(body);
                    if (engine_of(profile) == "sqlite") throw bad_request(kNoServerSessions);
                    const bool postgres = engine_of(profile) == "postgres";
                    auto it = body.find("processId");
                    if (it == body.end()) throw bad_request("Field 'processId' is required");
                    const std::int64_t id = monitor::parse_process_id(*it);
                    return with_session(context, profile, [id, postgres](Session& s) {
                      if (postgres)
                        monitor::pg_kill(s, id);
                      else
                        monitor::mysql_kill(s, id);
                      return Json{{"success", true}};
                    });
                  });
  router.add_json("POST", "/advisor/scan", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    // The body is the profile itself; a failed scan is told by a non-empty `error`.
                    const std::string engine = engine_of(body);
                    JsonReply reply = with_session(context, body, [&engine](Session& s) {
                      Json report = engine == "sqlite"     ? monitor::sqlite_scan(s)
                                    : engine == "postgres" ? monitor::pg_scan(s)
                                                           : monitor::mysql_scan(s);
                      report["success"] = true;
                      report["error"] = "";
                      return report;
                    });
                    return reply;
                  });
  router.add_json("POST", "/advisor/optimize", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const Json& profile = profile_field(body);
                    const std::string schema = required_text_field(body, "schema");
                    const std::string table = required_text_field(body, "table");
                    const std::string engine = engine_of(profile);
                    return with_session(context, profile, [&](Session& s) {
                      if (engine == "sqlite")
                        monitor::sqlite_optimize(s, schema, table);
                      else if (engine == "postgres")
                        monitor::pg_optimize(s, schema, table);
                      else
                        monitor::mysql_optimize(s, schema, table);
                      return Json{{"success", true}};
                    });
                  });
}

}  // namespace zorva
