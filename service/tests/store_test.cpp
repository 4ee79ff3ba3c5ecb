// Stores: the saved-query filter, secrets kept out of connections.json, broken files moved aside,
// and stores that survive the process being killed in the middle of a run of writes.
#include "api/errors.h"
#include "api/routes.h"
#include "sample/sample_data.h"
#include "store/connection_store.h"
#include "store/files.h"
#include "store/saved_query_store.h"
#include "support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

using namespace zorva;
using zorva::test::sqlite_rows;
using zorva::test::TempDir;

namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SavedQueryFilter, MatchesLikeTheFrontEndCache) {
  struct Case {
    Json entry;
    std::string database, connection;
    bool match;
  };
  const std::vector<Case> cases = {
      {{{"database", "Shop"}}, "", "", true},
      {{{"database", "Shop"}}, "shop", "", true},
      {{{"database", "Shop"}}, "other", "", false},
      {{{"name", "no database"}}, "shop", "", false},
      {{{"database", ""}}, "shop", "", false},
      {{{"database", "shop"}}, "shop", "c1", true},  // no connection id: any connection
      {{{"database", "shop"}, {"connectionId", "c1"}}, "shop", "c1", true},
      {{{"database", "shop"}, {"connectionId", "c2"}}, "shop", "c1", false},
      {{{"database", "shop"}, {"connectionId", "c2"}}, "", "", true},
      {{{"connectionId", "c2"}}, "", "c2", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(saved_query_matches(c.entry, c.database, c.connection), c.match)
        << c.entry.dump() << " db=" << c.database << " conn=" << c.connection;
}

TEST(SavedQueryStore, CreateRenameDuplicateDeleteAndReload) {
  TempDir dir;
  const auto file = dir.path() / "saved_queries.json";
  std::string id;
  {
    SavedQueryStore store(file);
    Json created = store.save({{"name", "Top customers"}, {"sql", "SELECT 1"}, {"database", "shop"}});
    id = created["id"];
    EXPECT_TRUE(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                std::string::npos);
    EXPECT_EQ(created["createdAt"], created["updatedAt"]);
    EXPECT_EQ(store.rename(id, "Best customers")["name"], "Best customers");
    EXPECT_EQ(store.duplicate(id, "")["name"], "Best customers (copy)");
    EXPECT_EQ(store.duplicate(id, "Mine")["name"], "Mine");
    EXPECT_THROW(store.rename("nope", "x"), ApiError);
    EXPECT_THROW(store.save({{"name", " "}, {"sql", "x"}}), ApiError);
  }
  SavedQueryStore reloaded(file);
  Json list = reloaded.list("SHOP", "");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "Mine");  // newest first
  reloaded.remove(id);
  EXPECT_EQ(reloaded.list("", "").size(), 2u);
}

TEST(JsonStores, BrokenFileIsMovedAsideNotOverwritten) {
  TempDir dir;
  const auto file = dir.path() / "saved_queries.json";
  std::ofstream(file) << "[{\"name\": \"half written";
  SavedQueryStore store(file);
  EXPECT_EQ(store.list("", "").size(), 0u);
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind("saved_queries.json.broken-", 0) == 0) {
      ++aside;
      EXPECT_EQ(read(entry.path()), "[{\"name\": \"half written");
    }
  EXPECT_EQ(aside, 1);
  // An object where a list belongs is moved aside as well.
  std::ofstream(file) << "{\"not\": \"a list\"}";
  SavedQueryStore again(file);
  EXPECT_EQ(again.list("", "").size(), 0u);
}

TEST(ConnectionStore, SecretsStayOutOfTheProfileFile) {
  TempDir dir;
  const auto file = dir.path() / "connections.json";
  std::string id;
  {
    ConnectionStore store(file, make_secret_store(dir.path(), "file"));
    Json saved = store.save({{"name", "prod"},
                             {"type", "mysql"},
                             {"password", "s3cret-pw"},
                             {"sshPrivateKey", "KEYDATA"},
                             {"uri", "mongodb://app:uri-pw@db.example:27017/app"}});
    id = saved["id"];
  }
  EXPECT_EQ(read(file).find("s3cret-pw"), std::string::npos);
  EXPECT_EQ(read(file).find("KEYDATA"), std::string::npos);
  EXPECT_EQ(read(file).find("uri-pw"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "secrets.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ConnectionStore store(file, make_secret_store(dir.path(), "file"));
  Json listed = store.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].contains("password"));  // the page is told only which are stored
  EXPECT_EQ(listed[0]["savedSecrets"], Json::array({"password", "sshPrivateKey", "uri"}));
  EXPECT_EQ(store.find(id).value()["password"], "s3cret-pw");
  EXPECT_EQ(store.find(id).value()["uri"], "mongodb://app:uri-pw@db.example:27017/app");
  // A request with the id and empty secrets gets the stored ones; given secrets win.
  EXPECT_EQ(store.fill_secrets({{"id", id}, {"password", ""}})["password"], "s3cret-pw");
  EXPECT_EQ(store.fill_secrets({{"id", id}, {"password", "typed"}})["password"], "typed");
  EXPECT_FALSE(store.fill_secrets({{"id", "other"}}).contains("password"));
  // Only for the server and login they were saved for: another host, port or user gets none of the database
  // secrets; another SSH host, port or user none of the SSH ones.
  for (const auto& [field, value] :
       std::vector<std::pair<std::string, Json>>{{"host", "elsewhere.example"}, {"port", 3307}, {"user", "other"}}) {
    const Json filled = store.fill_secrets({{"id", id}, {"password", ""}, {"uri", ""}, {field, value}});
    EXPECT_EQ(filled["password"], "") << field;
    EXPECT_EQ(filled["uri"], "") << field;
  }
  for (const auto& [field, value] : std::vector<std::pair<std::string, Json>>{
           {"sshHost", "elsewhere.example"}, {"sshPort", 2222}, {"sshUsername", "other"}}) {
    const Json filled = store.fill_secrets({{"id", id}, {"password", ""}, {field, value}});
    EXPECT_FALSE(filled.contains("sshPrivateKey")) << field;
    EXPECT_EQ(filled["password"], "s3cret-pw") << field;
  }
  EXPECT_TRUE(store.remove("prod"));  // by name when no id matches
  EXPECT_EQ(read(dir.path() / "secrets.json").find("s3cret-pw"), std::string::npos);
}

TEST(ConnectionStore, RestoreMergesOrReplaces) {
  TempDir dir;
  ConnectionStore store(dir.path() / "connections.json", make_secret_store(dir.path(), "file"));
  store.save({{"id", "a"}, {"name", "A"}});
  store.save({{"id", "b"}, {"name", "B"}});
  Json merged = store.restore(Json::array({{{"id", "b"}, {"name", "B2"}}, {{"id", "c"}, {"name", "C"}}}), "merge");
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[1]["name"], "B2");
  Json replaced = store.restore(Json::array({{{"name", "only"}}}), "replace");
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_FALSE(replaced[0]["id"].get<std::string>().empty());
  EXPECT_THROW(store.restore(Json::array({1}), "merge"), ApiError);
  EXPECT_THROW(store.restore(Json::array(), "sideways"), ApiError);
  EXPECT_EQ(store.list().size(), 1u);  // refused requests change nothing
}

TEST(ConnectionStore, RestoreOfABackupWithoutSecretsKeepsTheStoredOnes) {
  TempDir dir;
  const Json secrets = {{"password", "db-pw"},
                        {"sshPassword", "ssh-pw"},
                        {"sshPrivateKey", "-----BEGIN KEY-----"},
                        {"sshPassphrase", "phrase"}};
  for (const std::string mode : {"merge", "replace"}) {
    ConnectionStore store(dir.path() / (mode + ".json"), make_secret_store(dir.path() / mode, "file"));
    Json a = {{"id", "a"}, {"name", "A"}, {"type", "mysql"}};
    a.update(secrets);
    store.save(a);
    store.save({{"id", "b"}, {"name", "B"}, {"password", "old-b"}});
    // As a backup exported without secrets reads: empty or missing secret fields; one new password.
    Json restored = store.restore(
        Json::array({{{"id", "a"}, {"name", "A2"}, {"type", "mysql"}, {"password", ""}, {"sshPassword", nullptr}},
                     {{"id", "b"}, {"name", "B"}, {"password", "new-b"}}}),
        mode);
    ASSERT_EQ(restored.size(), 2u) << mode;
    EXPECT_EQ(restored[0]["name"], "A2") << mode;
    for (const auto& [field, value] : secrets.items()) EXPECT_EQ(restored[0][field], value) << mode << " " << field;
    EXPECT_EQ(restored[1]["password"], "new-b") << mode;
    // …and they are what a restarted service reads back.
    ConnectionStore again(dir.path() / (mode + ".json"), make_secret_store(dir.path() / mode, "file"));
    EXPECT_EQ(again.find("a").value()["sshPrivateKey"], "-----BEGIN KEY-----") << mode;
  }
}

// The host kills the service at quit without warning. Saves run while the process is killed; the
// restarted service must read both stores whole, holding every save that was answered.
// A secret store whose writes wait until the test lets them go, as a keyring write waits while the
// desktop shows its "new keyring" prompt. It counts the writes it was asked for.
class HeldSecretStore : public SecretStore {
 public:
  Json load(const std::string& id) override {
    std::lock_guard lock(mutex_);
    return data_.contains(id) ? data_[id] : Json::object();
  }
  void save(const std::string& id, const std::string&, const Json& secrets) override {
    std::unique_lock lock(mutex_);
    ++writes_started;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    if (secrets.empty())
      data_.erase(id);
    else
      data_[id] = secrets;
  }
  std::string describe() const override { return "held"; }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void hold() {
    std::lock_guard lock(mutex_);
    released_ = false;
  }
  bool wait_for_writes(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return writes_started >= count; });
  }
  int writes_started = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = true;
  Json data_ = Json::object();
};

TEST(ConnectionStore, ReadsAnswerWhileAKeyringWriteWaits) {
  TempDir dir;
  auto owned = std::make_unique<HeldSecretStore>();
  HeldSecretStore& secrets = *owned;
  ServiceContext context;
  context.connections = std::make_unique<ConnectionStore>(dir.path() / "connections.json", std::move(owned));
  ConnectionStore& store = *context.connections;
  store.save({{"id", "a"}, {"name", "A"}, {"password", "pw-a"}});
  store.save({{"id", "b"}, {"name", "B"}, {"password", "pw-b"}});
  Router router(failure_status);
  register_connection_routes(router, context);
  auto call = [&router](const std::string& method, const std::string& path, const std::string& body = "") {
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.target = path;
    request.body = body;
    return router.route(request);
  };

  // Saving a changed password waits in the keyring; the list, lookups and secret fills still answer.
  secrets.hold();
  const int before = secrets.writes_started;
  std::future<HttpResponse> listing;
  auto saving = std::async(std::launch::async, [&] {
    return call("POST", "/connections", R"({"id":"a","name":"A2","type":"mysql","password":"pw-new"})");
  });
  // However the test ends, the held write is let go before the futures wait for their threads.
  const std::unique_ptr<HeldSecretStore, void (*)(HeldSecretStore*)> let_go(&secrets,
                                                                            [](HeldSecretStore* s) { s->release(); });
  ASSERT_TRUE(secrets.wait_for_writes(before + 1));
  listing = std::async(std::launch::async, [&] { return call("GET", "/connections"); });
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "GET /connections waited";
  const Json listed = parse_json_text(listing.get().body);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "A");  // what is stored so far, not the write still under way
  EXPECT_EQ(store.find("a").value()["password"], "pw-a");
  EXPECT_EQ(store.fill_secrets({{"id", "b"}})["password"], "pw-b");
  EXPECT_TRUE(store.find("b").has_value());
  EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  secrets.release();
  EXPECT_EQ(saving.get().status, 200);
  EXPECT_EQ(store.list()[0]["name"], "A2");
  EXPECT_EQ(store.find("a").value()["password"], "pw-new");
  // Only the profile whose secrets changed went to the keyring; the other one was not written again.
  EXPECT_EQ(secrets.writes_started, before + 1);
  EXPECT_EQ(secrets.load("b")["password"], "pw-b");
}

// A secret store whose reads wait until the test lets them go, as every keyring read waits while the
// keyring is locked and its unlock prompt is open.
class LockedSecretStore : public SecretStore {
 public:
  explicit LockedSecretStore(Json data) : data_(std::move(data)) {}
  Json load(const std::string& id) override {
    std::unique_lock lock(mutex_);
    ++reads_started;
    changed_.notify_all();
    changed_.wait(lock, [&] { return unlocked_; });
    return data_.contains(id) ? data_[id] : Json::object();
  }
  void save(const std::string& id, const std::string&, const Json& secrets) override {
    std::lock_guard lock(mutex_);
    if (secrets.empty())
      data_.erase(id);
    else
      data_[id] = secrets;
  }
  std::string describe() const override { return "locked"; }
  void unlock() {
    std::lock_guard lock(mutex_);
    unlocked_ = true;
    changed_.notify_all();
  }
  bool wait_for_a_read() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reads_started > 0; });
  }
  int reads_started = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool unlocked_ = false;
  Json data_;
};

// The store starts and lists at once while the keyring is locked: profiles whose secrets are not read yet say
// so; a call that needs them waits for the unlock; writes made meanwhile win over what is read later.
TEST(ConnectionStore, ALockedKeyringHoldsOnlyTheCallsThatNeedASecret) {
  TempDir dir;
  std::ofstream(dir.path() / "connections.json")
      << R"([{"id":"a","name":"A","type":"mysql","host":"h","user":"u"},{"id":"b","name":"B","type":"mysql"},)"
      << R"({"id":"c","name":"C","type":"mysql"},{"name":"no id","type":"sqlite"}])";
  auto owned = std::make_unique<LockedSecretStore>(
      Json{{"a", {{"password", "pw-a"}}}, {"b", {{"password", "pw-b"}}}, {"c", {{"password", "pw-c"}}}});
  LockedSecretStore& keyring = *owned;
  ServiceContext context;
  context.connections = std::make_unique<ConnectionStore>(dir.path() / "connections.json", std::move(owned));
  ConnectionStore& store = *context.connections;
  // However the test ends, the keyring is unlocked before the store waits for its reading thread.
  const std::unique_ptr<LockedSecretStore, void (*)(LockedSecretStore*)> unlock_at_end(
      &keyring, [](LockedSecretStore* k) { k->unlock(); });
  ASSERT_TRUE(keyring.wait_for_a_read());
  Router router(failure_status);
  register_connection_routes(router, context);
  HttpRequest request;
  request.method = "GET";
  request.path = request.target = "/connections";
  const HttpResponse listed = router.route(request);
  ASSERT_EQ(listed.status, 200);
  const Json list = parse_json_text(listed.body);
  ASSERT_EQ(list.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].value("secretsPending", false), true) << list[i];
    EXPECT_FALSE(list[i].contains("password")) << list[i];
  }
  EXPECT_FALSE(list[3].contains("secretsPending"));
  EXPECT_TRUE(store.contains("a"));

  // Meanwhile B is saved with a new password and C is removed.
  store.save({{"id", "b"}, {"name", "B2"}, {"type", "mysql"}, {"password", "pw-b-new"}});
  EXPECT_TRUE(store.remove("c"));
  auto filled = std::async(std::launch::async, [&] {
    return store.fill_secrets({{"id", "a"}, {"host", "h"}, {"user", "u"}});
  });

  keyring.unlock();
  EXPECT_EQ(filled.get()["password"], "pw-a");  // it waited for the read
  EXPECT_EQ(store.find("a")->value("password", ""), "pw-a");
  const Json after = store.list();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1]["name"], "B2");
  // The list names the saved secret and never carries it.
  EXPECT_FALSE(after[1].contains("password")) << after[1];
  EXPECT_EQ(after[1]["savedSecrets"], Json::array({"password"}));
  EXPECT_EQ(store.find("b")->value("password", ""), "pw-b-new");
  for (const auto& profile : after) EXPECT_FALSE(profile.contains("secretsPending")) << profile;
  EXPECT_EQ(keyring.load("b")["password"], "pw-b-new");
  EXPECT_TRUE(keyring.load("c").empty());
}

TEST(StoresUnderKill, SurviveSigkillBetweenWrites) {
  TempDir data;
  std::vector<std::string> answered;
  {
    zorva::test::Service service(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}}, data.path());
    for (int i = 0; i < 40; ++i) {
      auto reply =
          service.post("/api/saved-queries", {{"name", "q" + std::to_string(i)}, {"sql", std::string(2000, 'x')}});
      ASSERT_EQ(reply.status, 200);
      answered.push_back(reply.json()["query"]["id"]);
      service.post("/api/connections", {{"name", "c" + std::to_string(i)}, {"type", "sqlite"}, {"password", "p"}});
    }
    // Writers still running when the kill lands.
    std::thread writer([port = service.port()] {
      for (int i = 0; i < 200; ++i) {
        try {
          zorva::test::http_request(port, "POST", "/api/saved-queries", "{\"name\":\"late\",\"sql\":\"SELECT 1\"}");
        } catch (const std::exception&) {
          return;
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    service.kill_hard();
    writer.join();
  }
  zorva::test::Service restarted(std::map<std::string, std::string>{{"ZORVA_SECRET_STORE", "file"}}, data.path());
  Json list = restarted.get("/api/saved-queries").json()["queries"];
  ASSERT_TRUE(list.is_array());
  std::set<std::string> ids;
  for (const auto& q : list) ids.insert(q["id"].get<std::string>());
  for (const auto& id : answered) EXPECT_TRUE(ids.count(id)) << id;
  Json connections = restarted.get("/api/connections").json();
  ASSERT_TRUE(connections.is_array());
  EXPECT_EQ(connections.size(), 40u);
  for (const auto& entry : std::filesystem::directory_iterator(data.path()))
    EXPECT_EQ(entry.path().filename().string().find(".broken-"), std::string::npos) << entry.path();
}

}  // namespace

namespace {

// With the desktop keyring (the test script unlocks one in its own session) secrets live there and in
// no file; without one they go to the owner-only file. Either way connections.json holds none, and
// a restarted service still hands them out.
TEST(SecretStorage, SecretsSurviveARestartWithoutClearTextInTheProfileFile) {
  TempDir data;
  const std::string secret = "pw-" + zorva::random_id("", 12);
  bool keyring = false;
  {
    zorva::test::Service service({}, data.path());
    keyring = service.output().find("secrets in desktop keyring") != std::string::npos;
    auto saved = service.post("/api/connections", {{"name", "kr"},
                                                   {"type", "mongodb"},
                                                   {"password", secret},
                                                   {"sshPassphrase", secret + "x"},
                                                   {"uri", "mongodb://u:" + secret + "u@h/db"}});
    ASSERT_EQ(saved.status, 200) << saved.body;
  }
  EXPECT_EQ(read(data.path() / "connections.json").find(secret), std::string::npos);
  if (keyring) {
    EXPECT_EQ(read(data.path() / "secrets.json").find(secret), std::string::npos);
  }
  zorva::test::Service restarted({}, data.path());
  // The list answers at once; the secrets follow as soon as the keyring has given them.
  Json list;
  for (int i = 0; i < 200; ++i) {
    list = restarted.get("/api/connections").json();
    if (list.size() != 1 || !list[0].contains("secretsPending")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(list.size(), 1u);
  // The list never carries secrets: it names those the store gave back after the restart.
  EXPECT_EQ(list[0]["savedSecrets"], Json::array({"password", "sshPassphrase", "uri"})) << list[0];
  EXPECT_EQ(list[0].dump().find(secret), std::string::npos) << list[0];
  // Deleting the profile deletes its secrets too.
  restarted.post("/api/connections/delete", {{"id", list[0]["id"]}});
  zorva::test::Service third({}, data.path());
  EXPECT_EQ(third.get("/api/connections").json().size(), 0u);
  if (!keyring) {
    EXPECT_EQ(read(data.path() / "secrets.json").find(secret), std::string::npos);
  }
  std::printf("secret store used: %s\n", keyring ? "keyring" : "file");
}

}  // namespace

// The first start's sample shop: whole tables whose rows hold together, the same rows every time, one
// connection saved to it, and a second start that leaves both alone.
TEST(SampleData, FirstStartWritesTheWholeShopOnceAndSavesOneConnection) {
  TempDir dir;
  ConnectionStore store(dir.path() / "connections.json", make_secret_store(dir.path(), "file"));
  const auto path = ensure_sample_data(dir.path(), store);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sample-shop.sqlite.partial"));

  const std::pair<const char*, const char*> counts[] = {
      {"SELECT COUNT(*) FROM customers", "500"},
      {"SELECT COUNT(*) FROM categories", "8"},
      {"SELECT COUNT(*) FROM products", "120"},
      {"SELECT COUNT(*) FROM orders", "3000"},
      {"SELECT COUNT(*) FROM orders WHERE id NOT IN (SELECT order_id FROM order_items)", "0"},
      {"SELECT COUNT(*) > 0 FROM orders WHERE note IS NULL", "1"},
      {"SELECT COUNT(*) > 0 FROM orders WHERE note = 'Please deliver after 5 pm'", "1"},
      {"SELECT COUNT(*) > 0 FROM customers WHERE last_name = 'O''Connor' AND email LIKE '%o_connor%'", "1"},
      {"SELECT COUNT(*) FROM order_items i JOIN products p ON p.id = i.product_id WHERE i.unit_price <> p.price", "0"},
      {"SELECT COUNT(*) FROM order_totals", "3000"},
  };
  for (const auto& [sql, expected] : counts) EXPECT_EQ(sqlite_rows(path, sql).at(0).at(0), expected) << sql;
  EXPECT_TRUE(sqlite_rows(path, "PRAGMA foreign_key_check").empty());

  const Json saved = store.list();
  ASSERT_EQ(saved.size(), 1u) << saved.dump();
  EXPECT_EQ(saved[0]["type"], "sqlite");
  EXPECT_EQ(saved[0]["filePath"], path.string());

  // The same seed gives the same rows in another file.
  TempDir other;
  create_sample_database(other.path() / "again.sqlite");
  const std::string rows = "SELECT * FROM order_items ORDER BY id";
  EXPECT_EQ(sqlite_rows(other.path() / "again.sqlite", rows), sqlite_rows(path, rows));

  // A second start keeps the file and the connection list as they are.
  test::sqlite3_client({path.string(), "UPDATE categories SET name = 'Toys and games' WHERE name = 'Toys'"});
  ensure_sample_data(dir.path(), store);
  EXPECT_EQ(sqlite_rows(path, "SELECT COUNT(*) FROM categories WHERE name = 'Toys and games'").at(0).at(0), "1");
  EXPECT_EQ(store.list().size(), 1u);
}
