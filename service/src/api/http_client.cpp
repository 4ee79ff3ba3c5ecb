// POST /http/execute: the HTTP workbench's requests, sent from the service (no browser CORS rules).
#include "http_client/http_client.h"
#include "api/routes.h"

namespace zorva {

void register_http_client_routes(Router& router, ServiceContext&) {
  router.add_json("POST", "/http/execute", BodyRule::Required,
                  [](const Json& body, const PathParams&, const HttpRequest&) {
                    try {
                      return JsonReply{200, execute_http_request(body)};
                    } catch (const HttpRequestRefused& refused) {
                      return JsonReply{400, Json{{"success", false},
                                                 {"status", 0},
                                                 {"statusText", ""},
                                                 {"headers", Json::object()},
                                                 {"body", ""},
                                                 {"contentType", ""},
                                                 {"timeMs", 0},
                                                 {"sizeBytes", 0},
                                                 {"error", refused.what()}}};
                    }
                  });
}

}  // namespace zorva
