#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace zorva {
namespace {

// Records which body ran with which arguments; answers with a fixed value.
struct RecordingCommands : HostCommands {
  std::vector<std::string> ran;
  Json answer = Json("ok");
  Result<Json> rec(std::string s) {
    ran.push_back(std::move(s));
    return answer;
  }
  static std::string opt(const std::optional<std::uint64_t>& v) { return v ? std::to_string(*v) : "absent"; }
  static std::string opt(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "absent"; }
  Result<Json> read_file_native(const std::string& p) override { return rec("read_file_native(" + p + ")"); }
  Result<Json> save_file_native(const std::string& p, const std::string& c) override {
    return rec("save_file_native(" + p + "," + c + ")");
  }
  Result<Json> write_file_content_native(const std::string& p, const std::string& c) override {
    return rec("write_file_content_native(" + p + "," + c + ")");
  }
  Result<Json> pick_open_file_native(const std::vector<std::string>& e) override {
    return rec("pick_open_file_native(" + Json(e).dump() + ")");
  }
  Result<Json> pick_save_file_native(const std::string& d) override { return rec("pick_save_file_native(" + d + ")"); }
  Result<Json> store_credential_secure(const std::string& i, const std::string& p) override {
    return rec("store_credential_secure(" + i + "," + p + ")");
  }
  Result<Json> get_credential_secure(const std::string& i) override { return rec("get_credential_secure(" + i + ")"); }
  Result<Json> delete_credential_secure(const std::string& i) override {
    return rec("delete_credential_secure(" + i + ")");
  }
  Result<Json> send_native_notification(const std::string& t, const std::string& b) override {
    return rec("send_native_notification(" + t + "," + b + ")");
  }
  Result<Json> set_taskbar_progress(std::optional<std::uint64_t> p, std::optional<std::string> s) override {
    return rec("set_taskbar_progress(" + opt(p) + "," + opt(s) + ")");
  }
  Result<Json> update_tray_connections(const std::vector<TrayConnectionItem>& c) override {
    std::string s;
    for (const auto& i : c) s += "[" + i.id + "|" + i.name + "]";
    return rec("update_tray_connections(" + s + ")");
  }
  Result<Json> take_pending_open_file() override { return rec("take_pending_open_file()"); }
  Result<Json> open_detached_window(const std::string& l, const std::string& t, const std::string& u) override {
    return rec("open_detached_window(" + l + "," + t + "," + u + ")");
  }
  Result<Json> check_for_update() override { return rec("check_for_update()"); }
  Result<Json> install_update() override { return rec("install_update()"); }
};

struct Outcome {
  bool declined = false;
  std::optional<std::string> invalid_key;  // the key the refusal names
  std::string body;                        // the body that ran, with its arguments
};

Outcome call(std::string_view name, const std::string& args_json) {
  RecordingCommands bodies;
  test::QueueRunner queue;
  CommandDispatcher d(bodies, queue, queue);
  std::optional<Result<Json>> reply;
  auto dispatched = d.dispatch_command(name, Json::parse(args_json), [&](Result<Json> r) { reply = std::move(r); });
  queue.drain();
  Outcome o;
  if (dispatched == Dispatch::Declined) {
    o.declined = true;
    EXPECT_FALSE(reply) << name;
    return o;
  }
  EXPECT_TRUE(reply) << name;
  if (!reply) return o;
  if (!*reply) {
    const std::string& e = reply->error();
    auto a = e.find('`'), b = e.find('`', a + 1);
    EXPECT_EQ(e.rfind("invalid args `", 0), 0u) << e;
    EXPECT_NE(e.find("for command `" + std::string(name) + "`"), std::string::npos) << e;
    o.invalid_key = e.substr(a + 1, b - a - 1);
    EXPECT_TRUE(bodies.ran.empty()) << "the body ran despite a refused argument";
  } else {
    EXPECT_EQ(reply->value(), Json("ok"));
    EXPECT_EQ(bodies.ran.size(), 1u);
    if (!bodies.ran.empty()) o.body = bodies.ran[0];
  }
  return o;
}

struct Case {
  const char* name;
  const char* args;
  const char* expect;  // "declined", "invalid:<key>", or the body call
};

TEST(Dispatcher, NamesArgumentsAndRefusals) {
  const std::vector<Case> cases = {
      {"read_file_native", R"({"filePath":"/tmp/a.sql"})", "read_file_native(/tmp/a.sql)"},
      {"read_file_native", R"({"filePath":"  x/../y "})", "read_file_native(  x/../y )"},  // taken as sent
      {"read_file_native", R"({"filePath":"a","extra":[1,2]})", "read_file_native(a)"},
      {"read_file_native", R"({"filePath":42})", "invalid:filePath"},
      {"read_file_native", R"({"filePath":null})", "invalid:filePath"},
      {"read_file_native", R"({})", "invalid:filePath"},
      {"read_file_native", R"([])", "invalid:filePath"},
      {"Read_File_Native", R"({"filePath":"a"})", "declined"},
      {"read_file_native ", R"({"filePath":"a"})", "declined"},
      {"read_file", R"({"filePath":"a"})", "declined"},
      {"plugin:app|version", R"({})", "declined"},
      {"", R"({})", "declined"},
      {"save_file_native", R"({"filePath":"a"})", "invalid:base64Content"},
      {"save_file_native", R"({"base64Content":"QQ=="})", "invalid:filePath"},  // catalogue order
      {"save_file_native", R"({"filePath":"a","base64Content":"QQ=="})", "save_file_native(a,QQ==)"},
      {"write_file_content_native", R"({"filePath":"a","content":""})", "write_file_content_native(a,)"},
      {"write_file_content_native", R"({"filePath":"a","content":{}})", "invalid:content"},
      {"pick_open_file_native", R"({})", "invalid:filterExtensions"},
      {"pick_open_file_native", R"({"filterExtensions":[]})", "pick_open_file_native([])"},
      {"pick_open_file_native", R"({"filterExtensions":["sql","csv"]})", R"(pick_open_file_native(["sql","csv"]))"},
      {"pick_open_file_native", R"({"filterExtensions":"sql"})", "invalid:filterExtensions"},
      {"pick_open_file_native", R"({"filterExtensions":["sql",7]})", "invalid:filterExtensions"},
      {"pick_save_file_native", R"({"defaultName":"report.tar.gz"})", "pick_save_file_native(report.tar.gz)"},
      {"store_credential_secure", R"({"connId":"c1","password":""})", "store_credential_secure(c1,)"},
      {"store_credential_secure", R"({"connId":"c1"})", "invalid:password"},
      {"get_credential_secure", R"({"connId":""})", "get_credential_secure()"},
      {"delete_credential_secure", R"({"connId":true})", "invalid:connId"},
      {"send_native_notification", R"({"title":"it's","body":"$x"})", "send_native_notification(it's,$x)"},
      {"set_taskbar_progress", R"({})", "set_taskbar_progress(absent,absent)"},
      {"set_taskbar_progress", R"({"progress":null,"status":null})", "set_taskbar_progress(absent,absent)"},
      {"set_taskbar_progress", R"({"progress":42,"status":"normal"})", R"(set_taskbar_progress(42,"normal"))"},
      {"set_taskbar_progress", R"({"progress":0})", "set_taskbar_progress(0,absent)"},
      {"set_taskbar_progress", R"({"progress":250})", "set_taskbar_progress(250,absent)"},
      {"set_taskbar_progress", R"({"progress":1e2})", "set_taskbar_progress(100,absent)"},
      {"set_taskbar_progress", R"({"progress":-5})", "invalid:progress"},
      {"set_taskbar_progress", R"({"progress":12.5})", "invalid:progress"},
      {"set_taskbar_progress", R"({"progress":"50"})", "invalid:progress"},
      {"set_taskbar_progress", R"({"status":5})", "invalid:status"},
      {"set_taskbar_progress", R"({"status":"Normal"})", R"(set_taskbar_progress(absent,"Normal"))"},
      {"update_tray_connections", R"({"connections":[]})", "update_tray_connections()"},
      {"update_tray_connections", R"({"connections":[{"id":"a","name":"A","engine":"mysql"},["b","B"]]})",
       "update_tray_connections([a|A][b|B])"},
      {"update_tray_connections", R"({"connections":[["a","A","x"]]})", "invalid:connections"},
      {"update_tray_connections", R"({"connections":[{"id":"a"}]})", "invalid:connections"},
      {"update_tray_connections", R"({"connections":[{"id":"a","name":3}]})", "invalid:connections"},
      {"update_tray_connections", R"({"connections":["a"]})", "invalid:connections"},
      {"update_tray_connections", R"({"connections":{}})", "invalid:connections"},
      {"take_pending_open_file", R"({"anything":1})", "take_pending_open_file()"},
      {"open_detached_window", R"({"label":"tab_win_1","title":"T","url":"/?tabId=1"})",
       "open_detached_window(tab_win_1,T,/?tabId=1)"},
      {"open_detached_window", R"({"label":"tab_win_1","title":"T"})", "invalid:url"},
      {"check_for_update", R"({})", "check_for_update()"},
      {"install_update", R"({})", "install_update()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Outcome o = call(c.name, c.args);
    std::string expect = c.expect;
    if (expect == "declined") {
      EXPECT_TRUE(o.declined);
    } else if (expect.rfind("invalid:", 0) == 0) {
      EXPECT_FALSE(o.declined);
      EXPECT_EQ(o.invalid_key.value_or("<accepted>"), expect.substr(8));
    } else {
      EXPECT_FALSE(o.declined);
      EXPECT_FALSE(o.invalid_key) << *o.invalid_key;
      EXPECT_EQ(o.body, expect);
    }
  }
}

TEST(Dispatcher, TrayItemRefusalNamesTheMissingFieldIdFirst) {
  RecordingCommands bodies;
  test::QueueRunner q;
  CommandDispatcher d(bodies, q, q);
  std::optional<Result<Json>> reply;
  d.dispatch_command("update_tray_connections", Json::parse(R"({"connections":[{"x":1}]})"),
                     [&](Result<Json> r) { reply = std::move(r); });
  ASSERT_TRUE(reply && !*reply);
  EXPECT_NE(reply->error().find("missing field `id`"), std::string::npos) << reply->error();
}

TEST(Dispatcher, SyncAnswersInsideTheCallAsyncLaterOnTheUiThread) {
  RecordingCommands bodies;
  test::QueueRunner q;
  CommandDispatcher d(bodies, q, q);
  int sync_replies = 0;
  d.dispatch_command("take_pending_open_file", Json::object(), [&](Result<Json>) { ++sync_replies; });
  EXPECT_EQ(sync_replies, 1);

  int async_replies = 0;
  EXPECT_EQ(d.dispatch_command("check_for_update", Json::object(), [&](Result<Json>) { ++async_replies; }),
            Dispatch::Handled);
  EXPECT_EQ(async_replies, 0);
  EXPECT_TRUE(bodies.ran.size() == 1);  // the async body has not run yet
  ASSERT_EQ(q.tasks.size(), 1u);
  q.tasks.front()();
  q.tasks.pop_front();
  EXPECT_EQ(async_replies, 0);  // ran on the worker, answer waits for the UI thread
  ASSERT_EQ(q.ui.size(), 1u);
  q.drain();
  EXPECT_EQ(async_replies, 1);
}

TEST(Dispatcher, ResultEncodingsPassThrough) {
  struct Bodies : HostCommands {
    Result<Json> take_pending_open_file() override {
      Json p = Json::object();
      p["path"] = "/tmp/a.sql";
      p["content"] = "select 1";
      return p;
    }
    Result<Json> get_credential_secure(const std::string&) override { return Json(nullptr); }
    Result<Json> read_file_native(const std::string& p) override {
      return fail("Failed to read file from " + p + ": x");
    }
  } bodies;
  test::QueueRunner q;
  CommandDispatcher d(bodies, q, q);
  std::vector<Result<Json>> replies;
  auto keep = [&](Result<Json> r) { replies.push_back(std::move(r)); };
  d.dispatch_command("take_pending_open_file", Json::object(), keep);
  d.dispatch_command("get_credential_secure", Json::parse(R"({"connId":"c"})"), keep);
  d.dispatch_command("read_file_native", Json::parse(R"({"filePath":"nope"})"), keep);
  d.dispatch_command("install_update", Json::object(), keep);
  q.drain();
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0]->dump(), R"({"path":"/tmp/a.sql","content":"select 1"})");
  EXPECT_TRUE(replies[1]->is_null());
  EXPECT_EQ(replies[2].error(), "Failed to read file from nope: x");
  EXPECT_EQ(replies[3].error(), not_available("install_update"));
}

}  // namespace
}  // namespace zorva
