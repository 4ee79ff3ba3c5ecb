#include "api/routes.h"
#include "db/engine.h"

namespace zorva {

void register_connection_routes(Router& router, ServiceContext& context) {
  ConnectionStore& store = *context.connections;
  router.add("GET", "/connections", [&store](const HttpRequest&, const PathParams&) {
    return json_response(200, store.list());
  });
  router.add_json("POST", "/connections", BodyRule::Required, [&store](const Json& body, const PathParams&, const HttpRequest&) {
    if (text_field(body, "name").find_first_not_of(" \t") == std::string::npos)
      throw bad_request("A connection needs a name");
    Json saved = store.save(body);
    return JsonReply{200, Json{{"success", true}, {"id", saved["id"]}, {"connection", saved}}};
  });
  router.add_json("POST", "/connections/delete", BodyRule::Required, [&store](const Json& body, const PathParams&, const HttpRequest&) {
    const std::string id = text_field(body, "id");
    if (id.empty()) throw bad_request("Field 'id' is required");
    if (!store.remove(id)) throw not_found("Connection not found: " + id);
    return JsonReply{200, Json{{"success", true}, {"connections", store.list()}}};
  });
  router.add_json("POST", "/connections/restore", BodyRule::Required, [&store](const Json& body, const PathParams&, const HttpRequest&) {
    if (!body.contains("connections")) throw bad_request("Field 'connections' is required");
    Json list = store.restore(body["connections"], text_field(body, "mode", "merge"));
    return JsonReply{200, Json{{"success", true}, {"connections", list}}};
  });
  router.add_json("POST", "/connections/test", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
    if (is_redis_profile(body)) return test_redis_profile(context, body);
    Json profile = context.connections->fill_secrets(body);
    return JsonReply{200, test_connection(profile)};
  });
  router.add_json("POST", "/databases", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
    Json profile = context.connections->fill_secrets(body);
    auto lease = context.sessions->acquire(profile, "");
    Json reply = {{"success", true}};
    reply["databases"] = lease->databases();
    return JsonReply{200, reply};
  });
}

}  // namespace zorva
