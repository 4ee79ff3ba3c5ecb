#include "api/routes.h"

namespace zorva {

void register_saved_query_routes(Router& router, ServiceContext& context) {
  SavedQueryStore& store = *context.saved_queries;
  auto query_value = [](const HttpRequest& request, const char* key) {
    auto it = request.query.find(key);
    return it == request.query.end() ? std::string() : it->second;
  };
  router.add_json("GET", "/saved-queries", BodyRule::Ignored,
                  [&store, query_value](const Json&, const PathParams&, const HttpRequest& request) {
                    Json reply = {{"success", true}};
                    reply["queries"] =
                        store.list(query_value(request, "database"), query_value(request, "connectionId"));
                    return JsonReply{200, reply};
                  });
  router.add_json("POST", "/saved-queries", BodyRule::Required,
                  [&store](const Json& body, const PathParams&, const HttpRequest&) {
                    return JsonReply{200, Json{{"success", true}, {"query", store.save(body)}}};
                  });
  router.add_json("DELETE", "/saved-queries/{id}", BodyRule::Ignored,
                  [&store](const Json&, const PathParams& params, const HttpRequest&) {
                    store.remove(params.at("id"));
                    return JsonReply{200, Json{{"success", true}}};
                  });
  router.add_json("POST", "/saved-queries/{id}/rename", BodyRule::Required,
                  [&store](const Json& body, const PathParams& params, const HttpRequest&) {
                    return JsonReply{200, Json{{"success", true},
                                               {"query", store.rename(params.at("id"), text_field(body, "name"))}}};
                  });
  router.add_json("POST", "/saved-queries/{id}/duplicate", BodyRule::Required,
                  [&store](const Json& body, const PathParams& params, const HttpRequest&) {
                    return JsonReply{200, Json{{"success", true},
                                               {"query", store.duplicate(params.at("id"), text_field(body, "name"))}}};
                  });
}

}  // namespace zorva
