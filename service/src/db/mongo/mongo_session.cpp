#include "db/mongo/mongo_session.h"

#include <mongoc/mongoc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace zorva::mongo {
namespace {

void init_driver() {
  static std::once_flag once;
  std::call_once(once, [] {
    mongoc_init();
    std::atexit(mongoc_cleanup);
  });
}

struct CollectionDeleter {
  void operator()(mongoc_collection_t* c) const { mongoc_collection_destroy(c); }
};
struct CursorDeleter {
  void operator()(mongoc_cursor_t* c) const { mongoc_cursor_destroy(c); }
};
struct DatabaseDeleter {
  void operator()(mongoc_database_t* d) const { mongoc_database_destroy(d); }
};
struct UriDeleter {
  void operator()(mongoc_uri_t* u) const { mongoc_uri_destroy(u); }
};
using CollectionPtr = std::unique_ptr<mongoc_collection_t, CollectionDeleter>;
using CursorPtr = std::unique_ptr<mongoc_cursor_t, CursorDeleter>;
using DatabasePtr = std::unique_ptr<mongoc_database_t, DatabaseDeleter>;
using UriPtr = std::unique_ptr<mongoc_uri_t, UriDeleter>;

// A reply document that is always initialised (the driver fills it even on failure).
struct Reply {
  bson_t doc;
  Reply() { bson_init(&doc); }
  ~Reply() { bson_destroy(&doc); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  bson_t* get() { return &doc; }
  // Some driver calls initialise the reply themselves: hand them an uninitialised one.
  bson_t* reset() {
    bson_destroy(&doc);
    return &doc;
  }
};

bool is_connect_failure(const bson_error_t& error) {
  return error.domain == MONGOC_ERROR_SERVER_SELECTION || error.domain == MONGOC_ERROR_STREAM ||
         (error.domain == MONGOC_ERROR_CLIENT && error.code == MONGOC_ERROR_CLIENT_AUTHENTICATE);
}

[[noreturn]] void fail(const bson_error_t& error, const std::string& endpoint) {
  if (error.domain == MONGOC_ERROR_CLIENT && error.code == MONGOC_ERROR_CLIENT_AUTHENTICATE)
    throw ConnectFailed(std::string("MongoDB login failed at ") + endpoint + ": " + error.message, kThroughDriver);
  if (is_connect_failure(error))
    throw ConnectFailed(std::string("Cannot connect to MongoDB at ") + endpoint + ": " + error.message, kThroughDriver);
  throw QueryFailed(error.message);
}

void check_name(const std::string& name, const char* what) {
  if (name.empty()) throw BadRequest(std::string("Field '") + what + "' is required");
  if (name.find('\0') != std::string::npos)
    throw BadRequest(std::string("The ") + what + " name contains a NUL character");
}

BsonPtr parse(const std::string& text, const std::string& what, bool blank_is_empty) {
  try {
    return parse_document(text, what, blank_is_empty);
  } catch (const JsonSyntaxError& e) {
    throw BadRequest(e.what());
  }
}

// A selector that matches _id by equality only: an id that looks like an operator ({"$gt": ""})
// is compared as a value, never run as a query.
BsonPtr id_selector(const bson_iter_t* id) {
  BsonPtr selector(bson_new());
  bson_t eq;
  bson_append_document_begin(selector.get(), "_id", 3, &eq);
  bson_append_iter(&eq, "$eq", 3, id);
  bson_append_document_end(selector.get(), &eq);
  return selector;
}

std::string id_text(const bson_iter_t* id) {
  std::string text = value_to_json(id).dump();
  if (text.size() > 200) text = text.substr(0, 200) + "...";
  return text;
}

std::int64_t reply_count(const bson_t* reply, const char* key) {
  bson_iter_t it;
  if (bson_iter_init_find(&it, reply, key) && BSON_ITER_HOLDS_NUMBER(&it)) return bson_iter_as_int64(&it);
  return 0;
}

bool valid_host(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  if (host.front() == '[') {  // IPv6 literal
    if (host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1,
                       [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
  }
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; });
}

}  // namespace

std::string percent_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string build_uri(const Target& target) {
  std::string host = target.host;
  // A bare IPv6 address gets its brackets.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  if (!valid_host(host)) throw BadRequest("Host '" + target.host + "' is not a valid host name or address");
  if (target.port <= 0 || target.port > 65535) throw BadRequest("Port must be between 1 and 65535");
  std::string uri = "mongodb://";
  if (!target.user.empty()) uri += percent_encode(target.user) + ":" + percent_encode(target.password) + "@";
  uri += host + ":" + std::to_string(target.port) + "/?";
  if (!target.user.empty())
    uri += "authSource=" + percent_encode(target.auth_source.empty() ? "admin" : target.auth_source) + "&";
  if (target.tls) uri += "tls=true&";
  uri += "connectTimeoutMS=" + std::to_string(target.connect_timeout_ms);
  uri += "&serverSelectionTimeoutMS=" + std::to_string(target.server_selection_timeout_ms);
  uri += "&socketTimeoutMS=" + std::to_string(target.socket_timeout_ms);
  return uri;
}

std::unique_ptr<Session> Session::open(const Target& target) {
  init_driver();
  bson_error_t error;
  const std::string text = target.uri.empty() ? build_uri(target) : target.uri;
  UriPtr uri(mongoc_uri_new_with_error(text.c_str(), &error));
  // The driver's message may quote the URI, and so the password: never pass it on.
  if (!uri)
    throw BadRequest(target.uri.empty() ? std::string("Invalid connection settings: ") + error.message
                                        : "The connection string (URI) is not valid");
  if (!target.uri.empty()) {
    if (mongoc_uri_get_option_as_int32(uri.get(), MONGOC_URI_CONNECTTIMEOUTMS, 0) == 0)
      mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_CONNECTTIMEOUTMS, target.connect_timeout_ms);
    if (mongoc_uri_get_option_as_int32(uri.get(), MONGOC_URI_SERVERSELECTIONTIMEOUTMS, 0) == 0)
      mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_SERVERSELECTIONTIMEOUTMS,
                                     target.server_selection_timeout_ms);
  }
  std::string endpoint;
  for (const mongoc_host_list_t* h = mongoc_uri_get_hosts(uri.get()); h != nullptr; h = h->next) {
    if (!endpoint.empty()) endpoint += ",";
    endpoint += h->host_and_port;
  }
  if (endpoint.empty()) endpoint = "the given address";
  if (!target.label.empty()) endpoint = target.label;
  mongoc_client_t* client = mongoc_client_new_from_uri_with_error(uri.get(), &error);
  if (client == nullptr) throw BadRequest(std::string("Invalid connection settings: ") + error.message);
  mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
  mongoc_client_set_appname(client, "zorvasql-backend");
  std::unique_ptr<Session> session(new Session(client, endpoint));
  // Reach the server (and log in) now, so every call reports an unreachable server the same way.
  BsonPtr ping(BCON_NEW("ping", BCON_INT32(1)));
  Reply reply;
  if (!mongoc_client_command_simple(client, "admin", ping.get(), nullptr, reply.reset(), &error)) fail(error, endpoint);
  return session;
}

Session::~Session() { mongoc_client_destroy(client_); }

std::string Session::version() {
  BsonPtr command(BCON_NEW("buildInfo", BCON_INT32(1)));
  Reply reply;
  bson_error_t error;
  if (!mongoc_client_command_simple(client_, "admin", command.get(), nullptr, reply.reset(), &error))
    fail(error, endpoint_);
  bson_iter_t it;
  if (bson_iter_init_find(&it, reply.get(), "version") && BSON_ITER_HOLDS_UTF8(&it))
    return bson_iter_utf8(&it, nullptr);
  return "";
}

Json Session::databases() {
  bson_error_t error;
  char** names = mongoc_client_get_database_names_with_opts(client_, nullptr, &error);
  if (names == nullptr) fail(error, endpoint_);
  std::vector<std::string> out;
  for (char** n = names; *n != nullptr; ++n) out.emplace_back(*n);
  bson_strfreev(names);
  std::sort(out.begin(), out.end());
  return Json(out);
}

Json Session::collections(const std::string& database) {
  check_name(database, "database");
  DatabasePtr db(mongoc_client_get_database(client_, database.c_str()));
  bson_error_t error;
  char** names = mongoc_database_get_collection_names_with_opts(db.get(), nullptr, &error);
  if (names == nullptr) fail(error, endpoint_);
  std::vector<std::string> list;
  for (char** n = names; *n != nullptr; ++n) list.emplace_back(*n);
  bson_strfreev(names);
  std::sort(list.begin(), list.end());
  Json out = Json::array();
  for (const auto& name : list) {
    CollectionPtr coll(mongoc_database_get_collection(db.get(), name.c_str()));
    std::int64_t count = mongoc_collection_estimated_document_count(coll.get(), nullptr, nullptr, nullptr, &error);
    if (count < 0) count = 0;  // views and system collections may not count
    std::int64_t size = 0;
    BsonPtr stats(BCON_NEW("collStats", BCON_UTF8(name.c_str())));
    Reply reply;
    if (mongoc_database_command_simple(db.get(), stats.get(), nullptr, reply.reset(), &error))
      size = reply_count(reply.get(), "size");
    out.push_back(Json{{"name", name}, {"count", count}, {"size", size}});
  }
  return out;
}

FindResult Session::find(const std::string& database, const std::string& collection, const std::string& filter_text,
                         const std::string& sort_text, std::int64_t limit, std::int64_t skip) {
  check_name(database, "database");
  check_name(collection, "collection");
  BsonPtr filter = parse(filter_text, "filter", true);
  BsonPtr sort = parse(sort_text, "sort", true);
  BsonPtr opts(bson_new());
  if (!bson_empty(sort.get())) BSON_APPEND_DOCUMENT(opts.get(), "sort", sort.get());
  if (skip > 0) BSON_APPEND_INT64(opts.get(), "skip", skip);
  if (limit > 0) BSON_APPEND_INT64(opts.get(), "limit", limit);
  CollectionPtr coll(mongoc_client_get_collection(client_, database.c_str(), collection.c_str()));
  FindResult result;
  CursorPtr cursor(mongoc_collection_find_with_opts(coll.get(), filter.get(), opts.get(), nullptr));
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor.get(), &doc)) result.documents.push_back(to_json(doc));
  bson_error_t error;
  if (mongoc_cursor_error(cursor.get(), &error)) fail(error, endpoint_);
  result.total = mongoc_collection_count_documents(coll.get(), filter.get(), nullptr, nullptr, nullptr, &error);
  if (result.total < 0) fail(error, endpoint_);
  return result;
}

namespace {

BsonPtr document_for_write(const std::string& text) {
  BsonPtr doc = parse(text, "document", false);
  if (doc->len > kMaxDocumentBytes)
    throw BadRequest("The document is " + std::to_string(doc->len) +
                     " bytes as BSON; MongoDB stores documents of at most 16 MB (16777216 bytes)");
  return doc;
}

}  // namespace

Json Session::insert(const std::string& database, const std::string& collection, const std::string& text) {
  check_name(database, "database");
  check_name(collection, "collection");
  BsonPtr doc = document_for_write(text);
  bson_iter_t id;
  if (!bson_iter_init_find(&id, doc.get(), "_id")) {
    // Give the document its ObjectId first (as the driver would) so the reply can name it.
    bson_oid_t oid;
    bson_oid_init(&oid, nullptr);
    BsonPtr with_id(bson_new());
    BSON_APPEND_OID(with_id.get(), "_id", &oid);
    bson_concat(with_id.get(), doc.get());
    doc = std::move(with_id);
    bson_iter_init_find(&id, doc.get(), "_id");
  }
  CollectionPtr coll(mongoc_client_get_collection(client_, database.c_str(), collection.c_str()));
  Reply reply;
  bson_error_t error;
  if (!mongoc_collection_insert_one(coll.get(), doc.get(), nullptr, reply.reset(), &error)) fail(error, endpoint_);
  return value_to_json(&id);
}

Json Session::replace(const std::string& database, const std::string& collection, const std::string& text) {
  check_name(database, "database");
  check_name(collection, "collection");
  BsonPtr doc = document_for_write(text);
  bson_iter_t id;
  if (!bson_iter_init_find(&id, doc.get(), "_id")) throw BadRequest("Document has no _id");
  BsonPtr selector = id_selector(&id);
  CollectionPtr coll(mongoc_client_get_collection(client_, database.c_str(), collection.c_str()));
  Reply reply;
  bson_error_t error;
  if (!mongoc_collection_replace_one(coll.get(), selector.get(), doc.get(), nullptr, reply.reset(), &error))
    fail(error, endpoint_);
  if (reply_count(reply.get(), "matchedCount") == 0)
    throw NotFound("No document with _id " + id_text(&id) + " in '" + collection +
                   "': nothing was saved (it may have been deleted)");
  return value_to_json(&id);
}

void Session::remove(const std::string& database, const std::string& collection, const Json& id) {
  check_name(database, "database");
  check_name(collection, "collection");
  if (id.is_null() || id.is_array()) throw BadRequest("Document has no _id");
  BsonPtr holder;
  try {
    holder = document_with("_id", id);
  } catch (const JsonSyntaxError& e) {
    throw BadRequest(std::string("The _id is not valid Extended JSON: ") + e.what());
  }
  bson_iter_t it;
  if (!bson_iter_init_find(&it, holder.get(), "_id")) throw BadRequest("Document has no _id");
  BsonPtr selector = id_selector(&it);
  CollectionPtr coll(mongoc_client_get_collection(client_, database.c_str(), collection.c_str()));
  Reply reply;
  bson_error_t error;
  if (!mongoc_collection_delete_one(coll.get(), selector.get(), nullptr, reply.reset(), &error)) fail(error, endpoint_);
  if (reply_count(reply.get(), "deletedCount") == 0)
    throw NotFound("No document with _id " + id_text(&it) + " in '" + collection +
                   "': nothing was deleted (it may have been deleted already)");
}

Json Session::indexes(const std::string& database, const std::string& collection) {
  check_name(database, "database");
  check_name(collection, "collection");
  CollectionPtr coll(mongoc_client_get_collection(client_, database.c_str(), collection.c_str()));
  CursorPtr cursor(mongoc_collection_find_indexes_with_opts(coll.get(), nullptr));
  Json out = Json::array();
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor.get(), &doc)) {
    Json index = to_json(doc);
    bool unique = false;
    bson_iter_t it;
    if (bson_iter_init_find(&it, doc, "unique")) unique = bson_iter_as_bool(&it);
    out.push_back(
        Json{{"name", index.value("name", "")}, {"key", index.value("key", Json::object())}, {"unique", unique}});
  }
  bson_error_t error;
  if (mongoc_cursor_error(cursor.get(), &error)) {
    // A collection that does not exist has no indexes.
    if (error.domain == MONGOC_ERROR_SERVER && error.code == 26) return Json::array();
    fail(error, endpoint_);
  }
  return out;
}

}  // namespace zorva::mongo
