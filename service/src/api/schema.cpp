// Database lists and schema reading.
#include "api/errors.h"
#include "api/routes.h"
#include "db/engine.h"

namespace zorva {
namespace {

// Runs `fn` on a session for the body's connection and database; engine failures become 500 replies.
template <typename Fn>
JsonReply with_session(ServiceContext& context, const Json& body, Fn&& fn) {
  const Json profile = context.connections->fill_secrets(profile_field(body));
  const std::string database = text_field(body, "database");
  auto lease = context.sessions->acquire(profile, database);
  try {
    return JsonReply{200, fn(*lease, database)};
  } catch (const std::exception& e) {
    rethrow_if_request_failure();
    return JsonReply{500, failure(e.what())};
  }
}

}  // namespace

void register_schema_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/schema/objects", BodyRule::Required,
      [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const auto detail = bool_field(body, "namesOnly") ? Session::ObjectDetail::Names : Session::ObjectDetail::Full;
        return with_session(context, body,
                            [detail](Session& s, const std::string& db) { return s.schema_objects(db, detail); });
      });
  router.add_json("POST", "/schema/table/structure", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string table = required_text_field(body, "tableName");
                    return with_session(
                        context, body, [&](Session& s, const std::string& db) { return s.table_structure(db, table); });
                  });
  router.add_json("POST", "/schema/view/ddl", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string view = required_text_field(body, "viewName");
                    return with_session(context, body, [&](Session& s, const std::string& db) {
                      return Json{{"success", true}, {"ddl", s.view_ddl(db, view)}};
                    });
                  });
  router.add_json("POST", "/schema/routine/ddl", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string name = required_text_field(body, "routineName");
                    const std::string type = text_field(body, "routineType", "PROCEDURE");
                    return with_session(context, body, [&](Session& s, const std::string& db) {
                      return Json{{"success", true}, {"ddl", s.routine_ddl(db, name, type)}};
                    });
                  });
  router.add_json(
      "POST", "/schema/full", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        return with_session(context, body, [](Session& s, const std::string& db) {
          Json schema = s.full_schema(db);
          return Json{{"success", true}, {"tables", schema["tables"]}, {"relationships", schema["relationships"]}};
        });
      });
  router.add_json("POST", "/schema/relationships", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    return with_session(context, body, [](Session& s, const std::string& db) {
                      return Json{{"success", true}, {"relationships", s.full_schema(db)["relationships"]}};
                    });
                  });
}

}  // namespace zorva
