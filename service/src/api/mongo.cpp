// The document store's calls: the connection test, the explorer's databases and collections, and the
// collection browser's calls. Each call opens its own session through the engine registry (MongoDB: a
// client of the MongoDB C driver), does its work and closes it. Writes that succeed leave a NOSQL audit record naming
// the document's _id (never its content, never the profile's secrets).
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/document.h"
#include "db/engine.h"
#include "db/engine_registry.h"

#include <algorithm>
#include <chrono>

namespace zorva {
namespace {

// Runs `fn` on a client for the body's connection; a failure (a domain error) gets its status where
// every failure does (api/errors.cpp).
template <typename Fn>
JsonReply with_mongo(ServiceContext& context, const Json& body, bool profile_is_body, Fn&& fn) {
  Json profile = profile_is_body ? body : body.value("connection", Json());
  if (profile.is_null()) throw bad_request("Field 'connection' (the connection profile) is required");
  if (!profile.is_object()) throw bad_request("Field 'connection' (the connection profile) is required");
  auto session = open_capability<DocumentSession>(context.connections->fill_secrets(profile), "");
  Json reply = fn(*session);
  Json out = {{"success", true}};
  for (auto it = reply.begin(); it != reply.end(); ++it) out[it.key()] = it.value();
  return JsonReply{200, out};
}

// The document text as typed; an object is accepted and written out as JSON.
std::string document_text(const Json& body) {
  const Json& doc = body.contains("document") ? body["document"] : Json();
  if (doc.is_string()) return doc.get<std::string>();
  if (doc.is_object()) return doc.dump();
  throw bad_request("Field 'document' (the document as JSON text) is required");
}

void record_write(ServiceContext& context, const Json& body, const char* action, const Json& id) {
  std::string id_text = id.dump();
  if (id_text.size() > 200) id_text = id_text.substr(0, 200) + "...";
  record_audit(context, {.category = "NOSQL",
                         .action = std::string("MONGO ") + action,
                         .target = text_field(body, "collection") + " _id: " + id_text,
                         .database = text_field(body, "database"),
                         .connection = connection_label(body.value("connection", Json()))});
}

}  // namespace

void register_mongo_routes(Router& router, ServiceContext& context) {
  auto add = [&router, &context](const char* path, bool profile_is_body, auto fn) {
    router.add_json("POST", path, BodyRule::Required,
                    [&context, profile_is_body, fn](const Json& body, const PathParams&, const HttpRequest&) {
                      return with_mongo(context, body, profile_is_body,
                                        [&](DocumentSession& s) { return fn(s, body); });
                    });
  };
  add("/mongo/test", true, [](DocumentSession& s, const Json&) { return connection_ok(s); });
  add("/mongo/databases", true, [](DocumentSession& s, const Json&) { return Json{{"databases", s.databases()}}; });
  add("/mongo/collections", false, [](DocumentSession& s, const Json& body) {
    return Json{{"collections", s.collections(required_text_field(body, "database"))}};
  });
  add("/mongo/documents", false, [](DocumentSession& s, const Json& body) {
    std::int64_t limit = int_field(body, "limit", 50);
    limit = std::clamp<std::int64_t>(limit <= 0 ? 50 : limit, 1, 1000);
    const std::int64_t skip = std::max<std::int64_t>(0, int_field(body, "skip", 0));
    const auto started = std::chrono::steady_clock::now();
    DocumentPage found = s.find(required_text_field(body, "database"), required_text_field(body, "collection"),
                                text_field(body, "filter"), text_field(body, "sort"), limit, skip);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    return Json{{"documents", std::move(found.documents)}, {"totalCount", found.total}, {"durationMs", ms}};
  });
  add("/mongo/indexes", false, [](DocumentSession& s, const Json& body) {
    return Json{{"indexes", s.indexes(required_text_field(body, "database"), required_text_field(body, "collection"))}};
  });

  router.add_json("POST", "/mongo/document/save", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const bool is_new = bool_field(body, "isNew", false);
                    Json id;
                    JsonReply reply = with_mongo(context, body, false, [&](DocumentSession& s) {
                      const std::string database = required_text_field(body, "database");
                      const std::string collection = required_text_field(body, "collection");
                      const std::string text = document_text(body);
                      id = is_new ? s.insert(database, collection, text) : s.replace(database, collection, text);
                      return Json{{"id", id}};
                    });
                    if (reply.status == 200) record_write(context, body, is_new ? "INSERT" : "REPLACE", id);
                    return reply;
                  });
  router.add_json("POST", "/mongo/document/delete", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const Json id = body.contains("id") ? body["id"] : Json();
                    JsonReply reply = with_mongo(context, body, false, [&](DocumentSession& s) {
                      s.remove(required_text_field(body, "database"), required_text_field(body, "collection"), id);
                      return Json::object();
                    });
                    if (reply.status == 200) record_write(context, body, "DELETE", id);
                    return reply;
                  });
}

}  // namespace zorva
