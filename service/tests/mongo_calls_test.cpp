// The MongoDB calls through the real C driver against the project's wire-protocol test server that
// the test script starts (skipped when none was started). Every write is read back with the driver
// directly, never through the service's own code. Plus the URI and Extended JSON tables.
#include "db/mongo/mongo_session.h"
#include "support.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <cstdlib>

using namespace zorva;
using namespace zorva::test;

namespace {

struct MongoServer {
  std::string host = "127.0.0.1", user, password;
  int port = 0;
  bool available() const { return port != 0; }
  Json profile() const {
    return Json{
        {"id", "mongo-test"}, {"name", "Mongo fixture"}, {"type", "mongodb"},   {"host", host},         {"port", port},
        {"user", user},       {"password", password},    {"database", "admin"}, {"authSource", "admin"}};
  }
  std::string uri() const {
    return "mongodb://" + mongo::percent_encode(user) + ":" + mongo::percent_encode(password) + "@" + host + ":" +
           std::to_string(port) + "/?authSource=admin&serverSelectionTimeoutMS=5000";
  }
};

MongoServer test_mongo() {
  MongoServer s;
  const std::string port = test_env("ZORVA_TEST_MONGO_PORT");
  if (port.empty()) return s;
  s.port = std::atoi(port.c_str());
  s.host = test_env("ZORVA_TEST_MONGO_HOST", s.host);
  s.user = test_env("ZORVA_TEST_MONGO_USER");
  s.password = test_env("ZORVA_TEST_MONGO_PASSWORD");
  return s;
}

// The driver, used directly, to seed and read back.
class RawMongo {
 public:
  explicit RawMongo(const MongoServer& server) {
    mongoc_init();
    client_ = mongoc_client_new(server.uri().c_str());
  }
  ~RawMongo() {
    if (client_) mongoc_client_destroy(client_);
  }
  // The documents matching the filter (Extended JSON text), as the service's converter writes them.
  std::vector<Json> find(const std::string& db, const std::string& coll, const std::string& filter = "{}") {
    mongoc_collection_t* c = mongoc_client_get_collection(client_, db.c_str(), coll.c_str());
    bson_t* f = bson_new_from_json(reinterpret_cast<const uint8_t*>(filter.data()), static_cast<ssize_t>(filter.size()),
                                   nullptr);
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, f, nullptr, nullptr);
    std::vector<Json> out;
    const bson_t* doc;
    while (mongoc_cursor_next(cursor, &doc)) out.push_back(mongo::to_json(doc));
    bson_error_t error;
    if (mongoc_cursor_error(cursor, &error)) ADD_FAILURE() << error.message;
    mongoc_cursor_destroy(cursor);
    bson_destroy(f);
    mongoc_collection_destroy(c);
    return out;
  }
  void insert_numbered(const std::string& db, const std::string& coll, int count) {
    mongoc_collection_t* c = mongoc_client_get_collection(client_, db.c_str(), coll.c_str());
    for (int i = 1; i <= count; ++i) {
      bson_t* doc = BCON_NEW("_id", BCON_INT32(i), "even", BCON_BOOL(i % 2 == 0));
      bson_error_t error;
      if (!mongoc_collection_insert_one(c, doc, nullptr, nullptr, &error)) ADD_FAILURE() << error.message;
      bson_destroy(doc);
    }
    mongoc_collection_destroy(c);
  }
  void drop(const std::string& db, const std::string& coll) {
    mongoc_collection_t* c = mongoc_client_get_collection(client_, db.c_str(), coll.c_str());
    mongoc_collection_drop(c, nullptr);
    mongoc_collection_destroy(c);
  }
  void create_index(const std::string& db, const std::string& coll, const std::string& name, const std::string& key,
                    bool unique) {
    const Json command = {
        {"createIndexes", coll},
        {"indexes", Json::array({Json{{"key", Json::parse(key)}, {"name", name}, {"unique", unique}}})}};
    const std::string text = command.dump();
    bson_t* cmd =
        bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()), static_cast<ssize_t>(text.size()), nullptr);
    run_command(db, cmd);
    bson_destroy(cmd);
  }
  // Makes the test server answer every find on the collection with one document nested `depth` levels.
  void plant_nested_document(const std::string& db, const std::string& coll, int depth) {
    bson_t* cmd = BCON_NEW("plantNestedDocument", BCON_UTF8(coll.c_str()), "depth", BCON_INT32(depth));
    run_command(db, cmd);
    bson_destroy(cmd);
  }

 private:
  void run_command(const std::string& db, const bson_t* cmd) {
    bson_error_t error;
    if (!mongoc_client_command_simple(client_, db.c_str(), cmd, nullptr, nullptr, &error))
      ADD_FAILURE() << error.message;
  }
  mongoc_client_t* client_ = nullptr;
};

class MongoCalls : public SharedService<MongoCalls> {
 public:
  static bool service_wanted() { return test_mongo().available(); }

 protected:
  void SetUp() override {
    server_ = test_mongo();
    if (!server_.available()) GTEST_SKIP() << "no MongoDB test server (ZORVA_TEST_MONGO_PORT unset)";
    raw_ = std::make_unique<RawMongo>(server_);
  }
  HttpResult call(const std::string& route, Json extra) {
    extra["connection"] = server_.profile();
    return service_->post("/api/mongo/" + route, extra);
  }
  Json ok(const std::string& route, Json extra) {
    HttpResult result = call(route, std::move(extra));
    EXPECT_EQ(result.status, 200) << route << ": " << result.body;
    Json reply = result.json();
    EXPECT_TRUE(reply.value("success", false)) << route << ": " << result.body;
    return reply;
  }
  // The error text of a call that must fail.
  std::string fails(const std::string& route, Json extra) {
    HttpResult result = call(route, std::move(extra));
    Json reply = result.json();
    EXPECT_FALSE(reply.value("success", true)) << route << ": " << result.body;
    return reply.value("error", "");
  }
  Json save(const std::string& coll, const std::string& text, bool is_new) {
    return ok("document/save", {{"database", "zt"}, {"collection", coll}, {"document", text}, {"isNew", is_new}});
  }
  Json documents(const std::string& coll, const std::string& filter, const std::string& sort, int limit, int skip) {
    return ok("documents", {{"database", "zt"},
                            {"collection", coll},
                            {"filter", filter},
                            {"sort", sort},
                            {"limit", limit},
                            {"skip", skip}});
  }

  MongoServer server_;
  std::unique_ptr<RawMongo> raw_;
};

TEST_F(MongoCalls, ConnectionTestAndItsFailures) {
  Json reply = service_->post("/api/mongo/test", server_.profile()).json();
  EXPECT_TRUE(reply.value("success", false)) << reply.dump();
  EXPECT_EQ(reply.value("version", ""), "7.0.0-zorva-test");
  EXPECT_EQ(reply.value("message", ""), "Connection OK! (MongoDB 7.0.0-zorva-test)");
  // The sidebar's Ping goes through /connections/test.
  EXPECT_TRUE(service_->post("/api/connections/test", server_.profile()).json().value("success", false));
  // A given URI is used as it is.
  Json by_uri = server_.profile();
  by_uri["host"] = "nowhere.invalid";
  by_uri["uri"] = server_.uri();
  EXPECT_TRUE(service_->post("/api/mongo/test", by_uri).json().value("success", false));

  struct Case {
    const char* name;
    Json change;
    const char* expected;
  } cases[] = {
      {"wrong password", {{"password", "not-the-password"}}, "MongoDB login failed at 127.0.0.1:"},
      {"unknown user", {{"user", "nobody"}}, "MongoDB login failed"},
      {"closed port", {{"port", free_port()}}, "Cannot connect to MongoDB at 127.0.0.1:"},
      {"host that would rewrite the URI", {{"host", "evil.example/?authSource=x"}}, "is not a valid host name"},
      {"port out of range", {{"port", 70000}}, "Port must be between 1 and 65535"},
      {"broken URI", {{"uri", "mongodb://u:secret-in-uri@"}}, "The connection string (URI) is not valid"},
  };
  for (const auto& c : cases) {
    Json profile = server_.profile();
    for (auto it = c.change.begin(); it != c.change.end(); ++it) profile[it.key()] = it.value();
    const HttpResult result = service_->post("/api/mongo/test", profile);
    Json r = result.json();
    EXPECT_FALSE(r.value("success", true)) << c.name;
    EXPECT_NE(r.value("error", "").find(c.expected), std::string::npos) << c.name << ": " << result.body;
    EXPECT_EQ(result.body.find("secret-in-uri"), std::string::npos) << c.name;
    EXPECT_EQ(result.body.find(server_.password.empty() ? "\x01" : server_.password), std::string::npos) << c.name;
  }
}

TEST_F(MongoCalls, DatabasesAndCollectionsForTheTree) {
  raw_->drop("zt_tree", "alpha");
  ok("document/save", {{"database", "zt_tree"}, {"collection", "beta"}, {"document", R"({"a":1})"}, {"isNew", true}});
  ok("document/save", {{"database", "zt_tree"}, {"collection", "alpha"}, {"document", R"({"a":1})"}, {"isNew", true}});
  ok("document/save", {{"database", "zt_tree"}, {"collection", "alpha"}, {"document", R"({"a":2})"}, {"isNew", true}});
  Json dbs = service_->post("/api/mongo/databases", server_.profile()).json();
  ASSERT_TRUE(dbs.value("success", false)) << dbs.dump();
  EXPECT_NE(std::find(dbs["databases"].begin(), dbs["databases"].end(), "zt_tree"), dbs["databases"].end())
      << dbs.dump();
  Json colls = ok("collections", {{"database", "zt_tree"}})["collections"];
  ASSERT_GE(colls.size(), 2u) << colls.dump();
  EXPECT_EQ(colls[0]["name"], "alpha");
  EXPECT_EQ(colls[0]["count"], 2);
  EXPECT_GT(colls[0]["size"].get<std::int64_t>(), 0);
  EXPECT_EQ(colls[1]["name"], "beta");
}

// Find with filter, sort, skip and limit; the total counts the filter, not the page.
TEST_F(MongoCalls, FindTable) {
  raw_->drop("zt", "people");
  const char* people[] = {
      R"({"_id": 1, "name": "Ana", "age": 31, "city": "Oslo"})",
      R"({"_id": 2, "name": "Budi", "age": 25, "city": "Bandung"})",
      R"({"_id": 3, "name": "Cia", "age": 42, "city": "Oslo"})",
      R"({"_id": 4, "name": "Dewi", "age": 19, "city": "Jakarta"})",
      R"({"_id": 5, "name": "Eko", "age": 37, "city": "Oslo"})",
  };
  for (const char* p : people) save("people", p, true);
  struct Case {
    const char* name;
    std::string filter, sort;
    int limit, skip;
    std::vector<int> ids;
    int total;
  } cases[] = {
      {"everything, newest id first", "", R"({ "_id": -1 })", 50, 0, {5, 4, 3, 2, 1}, 5},
      {"filter", R"({"city": "Oslo"})", "", 50, 0, {1, 3, 5}, 3},
      {"operator filter and sort", R"({"age": {"$gte": 30}})", R"({"age": 1})", 50, 0, {1, 5, 3}, 3},
      {"skip and limit page", "", R"({"_id": 1})", 2, 2, {3, 4}, 5},
      {"skip past the end", "", R"({"_id": 1})", 2, 10, {}, 5},
      {"blank texts", "  ", "", 50, 0, {1, 2, 3, 4, 5}, 5},
      {"no match", R"({"city": "Paris"})", "", 50, 0, {}, 0},
  };
  for (const auto& c : cases) {
    Json reply = documents("people", c.filter, c.sort, c.limit, c.skip);
    std::vector<int> ids;
    for (const auto& d : reply["documents"]) ids.push_back(d["_id"].get<int>());
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(reply.value("totalCount", -1), c.total) << c.name;
    EXPECT_TRUE(reply["durationMs"].is_number()) << c.name;
  }
}

// Pages larger than the server's first batch come through getMore; the page is cut at the limit.
TEST_F(MongoCalls, LargePagesSpanSeveralBatches) {
  raw_->drop("zt", "many");
  raw_->insert_numbered("zt", "many", 450);
  struct Case {
    int limit, skip, first, last, count, total;
    std::string filter;
  } cases[] = {
      {300, 0, 1, 300, 300, 450, ""},
      {1000, 0, 1, 450, 450, 450, ""},
      {5000, 400, 401, 450, 50, 450, ""},  // limits above 1000 are cut to 1000
      {150, 10, 22, 320, 150, 225, R"({"even": true})"},
  };
  for (const auto& c : cases) {
    Json reply = documents("many", c.filter, R"({"_id": 1})", c.limit, c.skip);
    const Json& docs = reply["documents"];
    ASSERT_EQ(docs.size(), static_cast<std::size_t>(c.count)) << c.limit << "/" << c.skip;
    EXPECT_EQ(docs.front()["_id"], c.first);
    EXPECT_EQ(docs.back()["_id"], c.last);
    EXPECT_EQ(reply["totalCount"], c.total);
  }
  raw_->drop("zt", "many");
}

TEST_F(MongoCalls, BadFilterAndSortTexts) {
  struct Case {
    const char* name;
    std::string filter, sort, expected;
  } cases[] = {
      {"malformed filter", R"({"a": )", "", "Invalid JSON in filter"},
      {"filter not an object", "[1,2]", "", "Invalid JSON in filter: expected a JSON object"},
      {"malformed sort", "", R"({"a" 1})", "Invalid JSON in sort"},
      {"unknown operator (the server's text)", R"({"$where2": 1})", "", "unknown top level operator: $where2"},
      {"script is only text", R"({"$where": function() { return true; }})", "", "Invalid JSON in filter"},
  };
  for (const auto& c : cases) {
    const std::string error =
        fails("documents", {{"database", "zt"}, {"collection", "people"}, {"filter", c.filter}, {"sort", c.sort}});
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
  }
}

// Insert, replace and delete by every kind of _id, each write read back with the driver.
TEST_F(MongoCalls, WritesByEveryIdType) {
  raw_->drop("zt", "ids");
  struct Case {
    const char* name;
    std::string doc;     // inserted
    Json id;             // the _id as the front end holds it (as the service returned it)
    std::string filter;  // how the driver finds it
  } cases[] = {
      {"ObjectId", R"({"_id": {"$oid": "65a1b2c3d4e5f6a7b8c9d0e1"}, "v": 1})",
       Json{{"$oid", "65a1b2c3d4e5f6a7b8c9d0e1"}}, R"({"_id": {"$oid": "65a1b2c3d4e5f6a7b8c9d0e1"}})"},
      {"string", R"({"_id": "user:ümlaut 'q'", "v": 1})", "user:ümlaut 'q'", R"({"_id": "user:ümlaut 'q'"})"},
      {"number", R"({"_id": 42, "v": 1})", 42, R"({"_id": 42})"},
      {"long", R"({"_id": {"$numberLong": "9007199254740993"}, "v": 1})", Json{{"$numberLong", "9007199254740993"}},
       R"({"_id": {"$numberLong": "9007199254740993"}})"},
      {"embedded document", R"({"_id": {"region": "eu", "n": 7}, "v": 1})", Json{{"region", "eu"}, {"n", 7}},
       R"({"_id": {"region": "eu", "n": 7}})"},
  };
  for (const auto& c : cases) {
    Json inserted = save("ids", c.doc, true);
    EXPECT_EQ(inserted["id"], c.id) << c.name;
    ASSERT_EQ(raw_->find("zt", "ids", c.filter).size(), 1u) << c.name;
    // The service hands the document back with the same _id form the front end sends back.
    Json page = documents("ids", c.filter, "", 50, 0);
    ASSERT_EQ(page["documents"].size(), 1u) << c.name;
    EXPECT_EQ(page["documents"][0]["_id"], c.id) << c.name;
    Json edited = page["documents"][0];
    edited["v"] = 2;
    save("ids", edited.dump(), false);
    auto back = raw_->find("zt", "ids", c.filter);
    ASSERT_EQ(back.size(), 1u) << c.name;
    EXPECT_EQ(back[0]["v"], 2) << c.name;
  }
  for (const auto& c : cases) {
    ok("document/delete", {{"database", "zt"}, {"collection", "ids"}, {"id", c.id}});
    EXPECT_TRUE(raw_->find("zt", "ids", c.filter).empty()) << c.name;
  }
}

// The writes that must be refused, with nothing changed in the collection.
TEST_F(MongoCalls, RefusedWritesChangeNothing) {
  raw_->drop("zt", "guard");
  save("guard", R"({"_id": "keep-1", "v": 1})", true);
  save("guard", R"({"_id": "keep-2", "v": 1})", true);
  struct Case {
    const char* name;
    std::string route;
    Json body;
    std::string expected;
  } cases[] = {
      {"delete without id", "document/delete", Json::object(), "Document has no _id"},
      {"delete with null id", "document/delete", {{"id", nullptr}}, "Document has no _id"},
      {"delete with an operator as id", "document/delete", {{"id", {{"$gt", ""}}}}, "No document with _id"},
      {"delete of a missing id", "document/delete", {{"id", "gone"}}, "nothing was deleted"},
      {"replace without _id", "document/save", {{"document", R"({"v": 9})"}, {"isNew", false}}, "Document has no _id"},
      {"replace that matches nothing",
       "document/save",
       {{"document", R"({"_id": "nope", "v": 9})"}, {"isNew", false}},
       "nothing was saved"},
      {"replace changing _id type",
       "document/save",
       {{"document", R"({"_id": {"$gt": ""}, "v": 9})"}, {"isNew", false}},
       "nothing was saved"},
      {"insert of a duplicate _id",
       "document/save",
       {{"document", R"({"_id": "keep-1", "v": 9})"}, {"isNew", true}},
       "E11000"},
      {"malformed document",
       "document/save",
       {{"document", R"({"v": 9,})"}, {"isNew", true}},
       "Invalid JSON in document"},
      {"no document", "document/save", {{"isNew", true}}, "Field 'document'"},
  };
  for (auto c : cases) {
    c.body["database"] = "zt";
    c.body["collection"] = "guard";
    const std::string error = fails(c.route, c.body);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    auto docs = raw_->find("zt", "guard");
    ASSERT_EQ(docs.size(), 2u) << c.name;
    EXPECT_EQ(docs[0]["v"], 1) << c.name;
    EXPECT_EQ(docs[1]["v"], 1) << c.name;
  }
}

TEST_F(MongoCalls, InsertWithoutIdGetsAnObjectIdAndTypesRoundTrip) {
  raw_->drop("zt", "typed");
  const std::string text = R"({"name": "New Item", "big": {"$numberLong": "123"}, "price": {"$numberDecimal": "9.99"},
    "when": {"$date": "2024-02-29T10:20:30.456Z"}, "ref": {"$oid": "0123456789abcdef01234567"}, "ratio": 0.5, "n": 3,
    "tags": ["a", {"deep": null}], "flag": true})";
  Json id = save("typed", text, true)["id"];
  ASSERT_TRUE(id.is_object() && id.contains("$oid")) << id.dump();
  auto back = raw_->find("zt", "typed");
  ASSERT_EQ(back.size(), 1u);
  Json doc = documents("typed", "", "", 50, 0)["documents"][0];
  EXPECT_EQ(doc["_id"], id);
  EXPECT_EQ(doc["big"], Json({{"$numberLong", "123"}}));
  EXPECT_EQ(doc["price"], Json({{"$numberDecimal", "9.99"}}));
  EXPECT_EQ(doc["when"], Json({{"$date", "2024-02-29T10:20:30.456Z"}}));
  EXPECT_EQ(doc["ref"], Json({{"$oid", "0123456789abcdef01234567"}}));
  EXPECT_EQ(doc["ratio"], 0.5);
  EXPECT_EQ(doc["tags"][1]["deep"], nullptr);
  // Saved back as the editor shows it: the types stay.
  doc["n"] = 4;
  save("typed", doc.dump(2), false);
  back = raw_->find("zt", "typed");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]["n"], 4);
  EXPECT_EQ(back[0]["big"], Json({{"$numberLong", "123"}}));
  EXPECT_EQ(back[0]["price"], Json({{"$numberDecimal", "9.99"}}));
  EXPECT_EQ(back[0]["when"], Json({{"$date", "2024-02-29T10:20:30.456Z"}}));
}

TEST_F(MongoCalls, DocumentSizeLimit) {
  // Just over 16 MB of BSON: refused by the service with MongoDB's limit named, nothing sent.
  std::string big(16 * 1024 * 1024, 'x');
  const std::string error =
      fails("document/save",
            {{"database", "zt"}, {"collection", "big"}, {"document", R"({"blob": ")" + big + "\"}"}, {"isNew", true}});
  EXPECT_NE(error.find("at most 16 MB"), std::string::npos) << error.substr(0, 300);
  EXPECT_TRUE(raw_->find("zt", "big").empty());
  // A document of a few megabytes goes through.
  std::string medium(3 * 1024 * 1024, 'y');
  save("big", R"({"_id": "m", "blob": ")" + medium + "\"}", true);
  EXPECT_EQ(raw_->find("zt", "big").size(), 1u);
  raw_->drop("zt", "big");
}

// A server that answers with a deeply nested document: shown up to the depth the service reads any JSON,
// refused past it with a clear error, and the service keeps serving.
TEST_F(MongoCalls, DeeplyNestedDocumentsFromTheServer) {
  struct Case {
    int depth;
    bool shown;
  } cases[] = {{10, true}, {256, true}, {257, false}, {10000, false}, {100000, false}};
  for (const auto& c : cases) {
    const std::string coll = "nested" + std::to_string(c.depth);
    raw_->plant_nested_document("zt", coll, c.depth);
    const HttpResult result = call("documents", {{"database", "zt"}, {"collection", coll}, {"limit", 50}});
    const Json reply = result.json();
    if (c.shown) {
      ASSERT_TRUE(reply.value("success", false)) << c.depth << ": " << result.body.substr(0, 300);
      ASSERT_EQ(reply["documents"].size(), 1u) << c.depth;
      int levels = 1;
      for (const Json* at = &reply["documents"][0]; at->contains("a"); at = &(*at)["a"]) ++levels;
      EXPECT_EQ(levels, c.depth);
    } else {
      EXPECT_FALSE(reply.value("success", true)) << c.depth;
      EXPECT_NE(reply.value("error", "").find("nested deeper than 256 levels"), std::string::npos)
          << c.depth << ": " << result.body.substr(0, 300);
    }
    raw_->drop("zt", coll);
  }
  EXPECT_TRUE(service_->post("/api/mongo/databases", server_.profile()).json().value("success", false));
}

TEST_F(MongoCalls, Indexes) {
  raw_->drop("zt", "indexed");
  save("indexed", R"({"email": "a@example.org"})", true);
  raw_->create_index("zt", "indexed", "email_1", R"({"email": 1})", true);
  raw_->create_index("zt", "indexed", "city_age", R"({"city": 1, "age": -1})", false);
  Json indexes = ok("indexes", {{"database", "zt"}, {"collection", "indexed"}})["indexes"];
  ASSERT_EQ(indexes.size(), 3u) << indexes.dump();
  EXPECT_EQ(indexes[0], Json({{"name", "_id_"}, {"key", {{"_id", 1}}}, {"unique", false}}));
  EXPECT_EQ(indexes[1], Json({{"name", "email_1"}, {"key", {{"email", 1}}}, {"unique", true}}));
  EXPECT_EQ(indexes[2]["key"].dump(), R"({"city":1,"age":-1})");
  EXPECT_EQ(ok("indexes", {{"database", "zt"}, {"collection", "no_such"}})["indexes"], Json::array());
}

// Writes leave NOSQL records naming the collection and _id; reads leave none; no secret is logged.
TEST_F(MongoCalls, WritesAreAudited) {
  raw_->drop("zt", "audited");
  save("audited", R"({"_id": "a1", "secret_field": "do-not-log"})", true);
  documents("audited", "", "", 50, 0);
  ok("document/delete", {{"database", "zt"}, {"collection", "audited"}, {"id", "a1"}});
  const HttpResult listed = service_->get("/api/audit/logs?limit=1000");
  const Json logs = listed.json()["logs"];
  auto find = [&](const std::string& action) {
    for (const auto& r : logs)
      if (r.value("action", "") == action && r.value("target", "").rfind("audited ", 0) == 0) return r;
    return Json::object();
  };
  const Json inserted = find("MONGO INSERT");
  EXPECT_EQ(inserted.value("category", ""), "NOSQL") << logs.dump(1);
  EXPECT_EQ(inserted.value("target", ""), "audited _id: \"a1\"");
  EXPECT_EQ(inserted.value("database", ""), "zt");
  EXPECT_EQ(inserted.value("connection", ""), "Mongo fixture");
  EXPECT_EQ(find("MONGO DELETE").value("category", ""), "NOSQL");
  EXPECT_EQ(listed.body.find("do-not-log"), std::string::npos);
  if (!server_.password.empty()) {
    EXPECT_EQ(listed.body.find(server_.password), std::string::npos);
  }
}

// User names and passwords with URI delimiters are percent-encoded; a host is never pasted unchecked.
TEST(MongoUri, BuiltFromProfileFields) {
  auto target = [](std::string host, int port, std::string user = "", std::string password = "",
                   std::string auth = "admin", bool tls = false) {
    mongo::Target t;
    t.host = std::move(host);
    t.port = port;
    t.user = std::move(user);
    t.password = std::move(password);
    t.auth_source = std::move(auth);
    t.tls = tls;
    return t;
  };
  const std::string tail = "connectTimeoutMS=5000&serverSelectionTimeoutMS=5000&socketTimeoutMS=60000";
  struct Case {
    const char* name;
    mongo::Target target;
    std::string expected;  // empty: refused
  } cases[] = {
      {"no login", target("db.local", 27017), "mongodb://db.local:27017/?" + tail},
      {"login with delimiters", target("h", 1, "a@b:c", "p/w?#%&=", "my db"),
       "mongodb://a%40b%3Ac:p%2Fw%3F%23%25%26%3D@h:1/?authSource=my%20db&" + tail},
      {"IPv6", target("::1", 27017, "", "", "admin", true), "mongodb://[::1]:27017/?tls=true&" + tail},
      {"host with a path", target("h/?authSource=x", 27017), ""},
      {"host with a second host", target("h,evil:1", 27017), ""},
      {"host with credentials", target("u:p@h", 27017), ""},
      {"bad port", target("h", 0), ""},
  };
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      EXPECT_THROW(mongo::build_uri(c.target), BadRequest) << c.name;
    } else {
      EXPECT_EQ(mongo::build_uri(c.target), c.expected) << c.name;
    }
  }
}

// Extended JSON in and out: every type the editor must save back as it was.
TEST(MongoExtendedJson, RoundTripTable) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;  // compact JSON written back
  } cases[] = {
      {"plain values", R"({"s": "tëxt", "i": 5, "d": 1.5, "b": false, "n": null})",
       R"({"s":"tëxt","i":5,"d":1.5,"b":false,"n":null})"},
      {"ObjectId", R"({"_id": {"$oid": "65a1b2c3d4e5f6a7b8c9d0e1"}})",
       R"({"_id":{"$oid":"65a1b2c3d4e5f6a7b8c9d0e1"}})"},
      {"date as text", R"({"t": {"$date": "2024-02-29T10:20:30.456Z"}})",
       R"({"t":{"$date":"2024-02-29T10:20:30.456Z"}})"},
      {"date before 1970", R"({"t": {"$date": {"$numberLong": "-1000"}}})",
       R"({"t":{"$date":{"$numberLong":"-1000"}}})"},
      {"long", R"({"l": {"$numberLong": "9223372036854775807"}})", R"({"l":{"$numberLong":"9223372036854775807"}})"},
      {"large plain integer becomes long", R"({"l": 9007199254740993})", R"({"l":{"$numberLong":"9007199254740993"}})"},
      {"decimal", R"({"m": {"$numberDecimal": "1.10"}})", R"({"m":{"$numberDecimal":"1.10"}})"},
      {"binary", R"({"b": {"$binary": {"base64": "AQID", "subType": "00"}}})",
       R"({"b":{"$binary":{"base64":"AQID","subType":"00"}}})"},
      {"regex", R"({"r": {"$regularExpression": {"pattern": "^a", "options": "i"}}})",
       R"({"r":{"$regularExpression":{"pattern":"^a","options":"i"}}})"},
      {"nested", R"({"a": [1, {"b": [{"$oid": "0123456789abcdef01234567"}]}]})",
       R"({"a":[1,{"b":[{"$oid":"0123456789abcdef01234567"}]}]})"},
      {"key order kept", R"({"z": 1, "a": 2, "m": 3})", R"({"z":1,"a":2,"m":3})"},
      {"infinity", R"({"x": {"$numberDouble": "Infinity"}})", R"({"x":{"$numberDouble":"Infinity"}})"},
  };
  for (const auto& c : cases) {
    mongo::BsonPtr doc = mongo::parse_document(c.in, "document", false);
    const Json out = mongo::to_json(doc.get());
    EXPECT_EQ(out.dump(), c.out) << c.name;
    // And what was written reads back to the same BSON.
    mongo::BsonPtr again = mongo::parse_document(out.dump(), "document", false);
    EXPECT_TRUE(bson_equal(doc.get(), again.get())) << c.name;
  }
  // A key repeated in one object (at any depth) would lose a value on the way back to the page.
  for (const char* bad : {"", "[]", "{", R"({"a": undefined})", R"({"a": 1} {"b": 2})", "{\"a\": \"\xff\"}",
                          R"({"a": 1, "a": 2})", R"({"t": {"$date": "2024-02-29T10:20:30.456Z"}, "t": 1})",
                          R"({"a": [{"b": 1, "b": 1}]})", R"({"": 1, "": 2})"}) {
    EXPECT_THROW(mongo::parse_document(bad, "document", false), mongo::JsonSyntaxError) << bad;
  }
}

}  // namespace
