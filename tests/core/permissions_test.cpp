#include "core/permissions.h"

#include <gtest/gtest.h>

#include <set>

#include "core/dispatcher.h"
#include "fakes.h"

namespace zorva {
namespace {

TEST(Permissions, WindowOriginAndCommand) {
  const auto table = PermissionTable::build_default();
  struct Case {
    const char* label;
    bool local;
    const char* command;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"main", true, "plugin:app|version", true},
      {"main", true, "plugin:app|name", true},
      {"main", true, "plugin:event|listen", true},
      {"main", true, "plugin:event|unlisten", true},
      {"main", true, "plugin:webview|toggle_devtools", true},
      {"main", true, "plugin:window|toggle_maximize", true},
      {"main", true, "plugin:window|is_maximized", true},
      {"main", true, "plugin:window|inner_size", true},
      {"main", true, "plugin:window|maximize", false},
      {"main", true, "plugin:window|start_dragging", false},
      {"main", true, "plugin:window|hide", false},
      {"main", true, "plugin:window|set_size", false},
      {"main", true, "plugin:app|app_hide", false},
      {"main", true, "plugin:webview|set_zoom", false},
      {"main", true, "plugin:global-shortcut|register", true},
      {"main", true, "plugin:global-shortcut|unregister_all", false},
      {"main", true, "plugin:log|log", false},
      {"main", true, "plugin:updater|check", true},
      {"main", true, "plugin:window-state|restore_state", true},
      {"main", true, "plugin:nosuch|thing", false},
      {"main", true, "app|version", false},
      {"main", true, "plugin:app|", false},
      {"main", false, "plugin:app|version", false},  // remote page
      {"main", false, "plugin:event|listen", false},
      {"main2", true, "plugin:app|version", false},
      {"Main", true, "plugin:app|version", false},
      {"tab_win_1", true, "plugin:event|listen", false},
      {"tab_win_1700000000000", true, "plugin:webview|toggle_devtools", false},
      {"tab_win_1", true, "plugin:app|version", false},
      // Registered host commands carry no grant: every window, every page; anything else is unknown.
      {"tab_win_1", true, "take_pending_open_file", true},
      {"main", false, "read_file_native", true},
      {"main", true, "read_file", false},
      {"main", true, "Read_File_Native", false},
      {"main", true, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(table.allows(c.command, c.label, c.local), c.allowed)
        << c.label << (c.local ? " local " : " remote ") << c.command;
}

TEST(HostCommandRegistry, NamesAreUniqueAndEachRunsItsOwnBody) {
  // Every registered name dispatches to a body that is told its own name: a "not available" answer names it.
  HostCommands bodies;  // every body answers "not available" with the command's name
  test::QueueRunner q;
  CommandDispatcher d(bodies, q, q);
  std::set<std::string_view> seen;
  for (const auto& c : host_command_catalogue()) {
    EXPECT_TRUE(seen.insert(c.name).second) << "registered twice: " << c.name;
    EXPECT_EQ(find_host_command(c.name), &c);
    // Arguments every command accepts: strings, lists and connections, all present.
    Json args = Json::parse(R"({"filePath":"p","base64Content":"","content":"","filterExtensions":[],
        "defaultName":"d","connId":"c","password":"","title":"t","body":"b","connections":[],"label":"l",
        "url":"u"})");
    std::optional<Result<Json>> reply;
    EXPECT_EQ(d.dispatch_command(c.name, args, [&](Result<Json> r) { reply = std::move(r); }), Dispatch::Handled);
    q.drain();
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->error(), not_available(c.name));
  }
  EXPECT_EQ(seen.size(), 15u);
}

TEST(Permissions, GrantedCountsPerArea) {
  const auto table = PermissionTable::build_default();
  EXPECT_EQ(table.size(), 102u);
  const std::vector<std::tuple<const char*, std::size_t, std::size_t>> areas = {
      {"app", 8, 15},    {"event", 4, 4},    {"global-shortcut", 3, 5}, {"image", 5, 5},
      {"menu", 22, 22},  {"path", 8, 8},     {"resources", 1, 1},       {"tray", 12, 12},
      {"updater", 4, 4}, {"webview", 4, 18}, {"window-state", 3, 3},    {"window", 28, 78},
      {"log", 0, 1}};
  for (const auto& [area, granted, total] : areas) {
    EXPECT_EQ(table.granted_in(area), granted) << area;
    const std::string_view name = area;  // a structured binding cannot be captured by every compiler
    auto it = std::find_if(plugin_catalogue().begin(), plugin_catalogue().end(),
                           [&](const PluginArea& a) { return a.name == name; });
    ASSERT_NE(it, plugin_catalogue().end()) << area;
    EXPECT_EQ(it->commands.size(), total) << area;
    std::set<std::string_view> unique(it->commands.begin(), it->commands.end());
    EXPECT_EQ(unique.size(), total) << area << " lists a command twice";
    for (auto g : it->granted) EXPECT_TRUE(unique.count(g)) << area << "|" << g << " granted but not in the area";
  }
}

TEST(Permissions, GlobMatching) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_FALSE(glob_match("main", "mai"));
  EXPECT_TRUE(glob_match("tab_win_*", "tab_win_17"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("m?in", "main"));
  EXPECT_FALSE(glob_match("m?in", "min"));
}

// The router in front of the dispatcher and the plug-in commands.
struct Bridge {
  test::FakeWindows windows;
  test::FakeEvents events;
  test::QueueRunner queue;
  HostCommands bodies;
  EventHub hub;
  PermissionTable table = PermissionTable::build_default();
  CommandDispatcher dispatcher{bodies, queue, queue};
  PluginCommands plugins{AppIdentity{"ZorvaSQL-Studio", "1.0.7", "com.zorva.sqlstudio"}, windows, events, hub};
  BridgeRouter router{table, dispatcher, plugins};

  Result<Json> call(const std::string& label, bool local, const std::string& cmd, const std::string& args = "{}") {
    std::optional<Result<Json>> out;
    router.on_call(Caller{label, local}, cmd, Json::parse(args), [&](Result<Json> r) { out = std::move(r); });
    queue.drain();
    if (!out) return fail("<no answer>");
    return *out;
  }
};

TEST(Bridge, AnswersRefusesAndReportsUnknownCommands) {
  Bridge b;
  EXPECT_EQ(b.call("main", true, "plugin:app|version")->get<std::string>(), "1.0.7");
  EXPECT_EQ(b.call("main", true, "plugin:app|name")->get<std::string>(), "ZorvaSQL-Studio");
  EXPECT_EQ(b.call("main", true, "plugin:window|maximize").error(),
            "plugin:window|maximize not allowed for window `main`");
  EXPECT_EQ(b.call("tab_win_1", true, "plugin:event|listen", R"({"event":"menu:new-query"})").error(),
            "plugin:event|listen not allowed for window `tab_win_1`");
  EXPECT_EQ(b.call("main", true, "no_such_command").error(), "command no_such_command not found");
  EXPECT_EQ(b.call("main", true, "plugin:menu|popup").error(), "plugin:menu|popup is not supported on this platform");
  // Host commands need no grant: a detached window may call them.
  EXPECT_EQ(b.call("tab_win_1", true, "take_pending_open_file").error(), not_available("take_pending_open_file"));
  EXPECT_TRUE(b.call("main", true, "plugin:window|toggle_maximize"));
  EXPECT_TRUE(b.call("main", true, "plugin:webview|toggle_devtools"));
  EXPECT_EQ(b.windows.calls, (std::vector<std::string>{"toggle_maximize:main", "toggle_devtools:main"}));
  EXPECT_FALSE(b.call("main2", true, "plugin:webview|toggle_devtools"));
  EXPECT_EQ(b.windows.calls.size(), 2u);  // refused calls touch nothing
}

TEST(Bridge, ListenersDecideWhichWindowsGetAnEvent) {
  Bridge b;
  auto id = b.call("main", true, "plugin:event|listen", R"({"event":"menu:new-query"})");
  ASSERT_TRUE(id);
  EXPECT_EQ(b.hub.targets("menu:new-query"), std::vector<std::string>{"main"});
  EXPECT_TRUE(b.hub.targets("tray:quick-connect").empty());
  EXPECT_FALSE(b.call("main", true, "plugin:event|listen", R"({"event":7})"));
  EXPECT_TRUE(b.call("main", true, "plugin:event|unlisten",
                     R"({"event":"menu:new-query","id":)" + std::to_string(id->get<std::uint32_t>()) + "}"));
  EXPECT_TRUE(b.hub.targets("menu:new-query").empty());

  b.call("main", true, "plugin:event|listen", R"({"event":"x"})");
  b.hub.forget_window("main");  // the page reloaded
  EXPECT_TRUE(b.hub.targets("x").empty());

  EXPECT_TRUE(b.call("main", true, "plugin:event|emit", R"({"event":"zorva:ping","payload":{"n":1}})"));
  EXPECT_EQ(b.events.sent, std::vector<std::string>{R"(all:zorva:ping:{"n":1})"});
}

}  // namespace
}  // namespace zorva
