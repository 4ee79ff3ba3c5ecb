#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/engine.h"

namespace zorva {

void register_connection_routes(Router& router, ServiceContext& context) {
  install_tunnels();
  ConnectionStore& store = *context.connections;
  router.add("GET", "/connections",
             [&store](const HttpRequest&, const PathParams&) { return json_response(200, store.list()); });
  router.add_json("POST", "/connections", BodyRule::Required,
                  [&store, &context](const Json& body, const PathParams&, const HttpRequest&) {
                    if (text_field(body, "name").find_first_not_of(" \t") == std::string::npos)
                      throw bad_request("A connection needs a name");
                    const bool update = !text_field(body, "id").empty() && store.contains(text_field(body, "id"));
                    Json saved = store.save(body);
                    record_audit(context, {.category = "CONNECTION",
                                           .action = update ? "UPDATE CONNECTION" : "CREATE CONNECTION",
                                           .target = connection_label(saved),
                                           .connection = connection_label(saved),
                                           .details = "Type: " + text_field(saved, "type")});
                    return JsonReply{
                        200,
                        Json{{"success", true}, {"id", saved["id"]}, {"connection", ConnectionStore::shown(saved)}}};
                  });
  router.add_json("POST", "/connections/delete", BodyRule::Required,
                  [&store, &context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string id = text_field(body, "id");
                    if (id.empty()) throw bad_request("Field 'id' is required");
                    const auto existing = store.find(id);
                    if (!store.remove(id)) throw not_found("Connection not found: " + id);
                    const std::string name = existing ? connection_label(*existing) : id;
                    record_audit(
                        context,
                        {.category = "CONNECTION", .action = "DELETE CONNECTION", .target = name, .connection = name});
                    return JsonReply{200, Json{{"success", true}, {"connections", store.list()}}};
                  });
  router.add_json("POST", "/connections/restore", BodyRule::Required,
                  [&store, &context](const Json& body, const PathParams&, const HttpRequest&) {
                    if (!body.contains("connections")) throw bad_request("Field 'connections' is required");
                    const std::string mode = text_field(body, "mode", "merge");
                    Json dropped = Json::array();
                    store.restore(body["connections"], mode, &dropped);
                    Json list = store.list();
                    record_audit(
                        context,
                        {.category = "CONNECTION",
                         .action = "RESTORE CONNECTIONS",
                         .target = "Saved connections",
                         .details = std::to_string(body["connections"].is_array() ? body["connections"].size() : 0) +
                                    " connection(s) restored (" + mode + ")"});
                    // Profiles the backup points at another server or login lose their stored secrets.
                    return JsonReply{200, Json{{"success", true}, {"connections", list}, {"secretsDropped", dropped}}};
                  });
  router.add_json("POST", "/connections/test", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    Json profile = context.connections->fill_secrets(body);
                    return JsonReply{200, test_connection(profile)};
                  });
  router.add_json("POST", "/databases", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    Json profile = context.connections->fill_secrets(body);
                    auto lease = context.sessions->acquire(profile, "");
                    Json reply = {{"success", true}};
                    reply["databases"] = lease->databases();
                    return JsonReply{200, reply};
                  });
}

}  // namespace zorva
