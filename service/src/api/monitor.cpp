// POST /monitor/server, /monitor/kill, /advisor/scan and /advisor/optimize.
#include "api/monitor.h"
#include "api/errors.h"
#include "api/routes.h"
#include "db/engine.h"
#include "db/engine_registry.h"

#include <algorithm>
#include <cctype>

namespace zorva {
namespace {

std::string engine_of(const Json& profile) { return engine_id(text_field(profile, "type")); }

// The monitor of the profile's engine. An engine the monitor does not serve (or a name no engine has)
// gets none: its session, opened first, refuses the call.
const monitor::EngineMonitor* monitor_of(const Json& profile) {
  const EngineEntry* engine = find_engine(text_field(profile, "type"));
  return engine ? engine->monitor : nullptr;
}

// Runs `fn` on a session for the profile; engine failures become `{success:false, error}`. A session
// that failed is closed rather than handed to the next request (the server may have gone away).
template <typename Fn>
JsonReply with_session(ServiceContext& context, const Json& profile, Fn&& fn) {
  auto lease = context.sessions->acquire(context.connections->fill_secrets(profile), "");
  try {
    if (!monitor_of(profile)) throw Unsupported("The server monitor does not serve this engine");
    return JsonReply{200, fn(*lease)};
  } catch (const std::exception& e) {
    rethrow_if_request_failure();
    lease.discard();
    return JsonReply{500, failure(e.what())};
  }
}

// The monitor's first engine: the first in the registry with a process list (a profile of the monitor
// that names no engine and no saved profile is one of its servers).
std::string first_server_engine() {
  for (const EngineEntry& engine : engines())
    if (engine.monitor && engine.monitor->server_state) return engine.id;
  return "";
}

// Refuses the process list and kill on an engine without server sessions (a file).
void require_server_sessions(const Json& profile, bool has_them) {
  if (has_them) return;
  const EngineEntry& engine = profile_engine(profile);
  throw bad_request("The server monitor needs a database server; a " + engine.label +
                    (engine.file_based() ? " file" : " connection") + " has no server sessions to list or kill");
}

}  // namespace

namespace monitor {

std::int64_t parse_process_id(const Json& value) {
  std::int64_t id = 0;
  if (value.is_number_integer()) {
    id = value.get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    id = value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
             ? 0
             : static_cast<std::int64_t>(value.get<std::uint64_t>());
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.empty() || text.size() > 18) throw BadRequest("Process id must be a whole number");
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) throw BadRequest("Process id must be a whole number");
    }
    id = std::stoll(text);
  } else {
    throw BadRequest("Process id must be a whole number");
  }
  if (id <= 0) throw BadRequest("Process id must be a positive whole number");
  return id;
}

}  // namespace monitor

void register_monitor_routes(Router& router, ServiceContext& context) {
  router.add_json("POST", "/monitor/server", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    // The monitor sends the address fields only: the engine comes from the saved profile
                    // with that id, else it is a server of the monitor's first engine.
                    Json profile = profile_field(body);
                    if (engine_of(profile).empty()) {
                      const auto saved = context.connections->find(text_field(profile, "id"));
                      profile["type"] = saved ? engine_of(*saved) : std::string();
                      if (profile["type"] == "") profile["type"] = first_server_engine();
                    }
                    const monitor::EngineMonitor* m = monitor_of(profile);
                    if (m) require_server_sessions(profile, m->server_state != nullptr);
                    return with_session(context, profile, [m](Session& s) { return m->server_state(s); });
                  });
  router.add_json("POST", "/monitor/kill", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const Json& profile = profile_field(body);
                    const monitor::EngineMonitor* m = monitor_of(profile);
                    if (m) require_server_sessions(profile, m->kill != nullptr);
                    auto it = body.find("processId");
                    if (it == body.end()) throw bad_request("Field 'processId' is required");
                    const std::int64_t id = monitor::parse_process_id(*it);
                    return with_session(context, profile, [id, m](Session& s) {
                      m->kill(s, id);
                      return Json{{"success", true}};
                    });
                  });
  router.add_json("POST", "/advisor/scan", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    // The body is the profile itself; a failed scan is told by a non-empty `error`.
                    const monitor::EngineMonitor* m = monitor_of(body);
                    JsonReply reply = with_session(context, body, [m](Session& s) {
                      Json report = m->scan(s);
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
                    const monitor::EngineMonitor* m = monitor_of(profile);
                    return with_session(context, profile, [&](Session& s) {
                      m->optimize(s, schema, table);
                      return Json{{"success", true}};
                    });
                  });
}

}  // namespace zorva
