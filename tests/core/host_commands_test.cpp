// Host command bodies, menu/tray/second-launch handlers over fake ports.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/base64.h"
#include "core/commands/host_command_bodies.h"
#include "core/lifetime.h"
#include "temp_dir.h"

using namespace zorva;
using zorva::testing::TempDir;

namespace {

struct FakeWindows : WindowPort {
  std::map<std::string, bool, std::less<>> visible;  // label → visible
  std::vector<std::string> calls;
  std::optional<std::string> progress_failure;
  std::optional<std::string> create_failure;
  std::vector<WindowSpec> created;
  bool exists(std::string_view l) override { return visible.count(l) > 0; }
  Result<bool> is_visible(std::string_view l) override {
    if (!exists(l)) return fail("window not found");
    return visible.find(l)->second;
  }
  Result<void> show(std::string_view l) override { return log("show", l); }
  Result<void> hide(std::string_view l) override { return log("hide", l); }
  Result<void> unminimize(std::string_view l) override { return log("unminimize", l); }
  Result<void> focus(std::string_view l) override { return log("focus", l); }
  Result<void> create(const WindowSpec& s) override {
    if (create_failure) return fail(*create_failure);
    created.push_back(s);
    visible[s.label] = true;
    return {};
  }
  Result<bool> is_maximized(std::string_view) override { return false; }
  Result<void> toggle_maximize(std::string_view) override { return {}; }
  Result<void> toggle_devtools(std::string_view) override { return {}; }
  Result<void> set_progress(std::string_view l, TaskbarState s, std::optional<std::uint8_t> v) override {
    if (progress_failure) return fail(*progress_failure);
    calls.push_back("progress " + std::string(l) + " " + std::to_string(int(s)) + " " +
                    (v ? std::to_string(*v) : std::string("-")));
    return {};
  }
  Result<void> log(const char* what, std::string_view l) {
    calls.push_back(std::string(what) + " " + std::string(l));
    if (!exists(l)) return fail("window not found");
    return {};
  }
};

struct FakeEvents : EventSink {
  std::vector<std::pair<std::string, std::string>> sent;  // event, payload JSON
  void emit_all(std::string_view e, const Json& p) override { sent.emplace_back(e, p.dump()); }
  void emit_to(std::string_view, std::string_view e, const Json& p) override { sent.emplace_back(e, p.dump()); }
};

struct FakeApp : AppControl {
  std::vector<int> exits;
  int restarts = 0;
  void exit(int code) override { exits.push_back(code); }
  void restart() override {
    ++restarts;
    HostCommandBodies::restart_failed("exec refused");
  }
};

struct FakeTray : TrayPort {
  bool made = true;
  std::optional<std::string> refuse;
  std::optional<MenuSpec> menu;
  Result<void> create(const TraySpec&, const MenuSpec& m) override {
    menu = m;
    return {};
  }
  Result<void> set_menu(const MenuSpec& m) override {
    if (refuse) return fail(*refuse);
    menu = m;
    return {};
  }
  bool exists() const override { return made; }
};

struct FakeDialogs : DialogPort {
  std::vector<FileFilter> last_filters;
  std::string last_name;
  std::optional<std::string> answer;
  std::optional<std::string> pick_open(std::span<const FileFilter> f) override {
    last_filters.assign(f.begin(), f.end());
    return answer;
  }
  std::optional<std::string> pick_save(std::string_view n, std::span<const FileFilter> f) override {
    last_name = n;
    last_filters.assign(f.begin(), f.end());
    return answer;
  }
};

struct FakeSecrets : SecretPort {
  std::optional<std::string> init_error, op_error;
  std::map<std::string, std::string, std::less<>> items;
  Result<void> open() override {
    if (init_error) return fail(*init_error);
    return {};
  }
  Result<void> set(std::string_view a, std::string_view s) override {
    if (op_error) return fail(*op_error);
    items[std::string(a)] = s;
    return {};
  }
  Result<std::optional<std::string>> get(std::string_view a) override {
    if (op_error) return fail(*op_error);
    auto it = items.find(a);
    return it == items.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
  }
  Result<void> remove(std::string_view a) override {
    if (op_error) return fail(*op_error);
    items.erase(std::string(a));
    return {};
  }
};

struct FakeNotifier : NotifierPort {
  std::vector<std::pair<std::string, std::string>> shown;
  void notify(std::string_view t, std::string_view b) noexcept override { shown.emplace_back(t, b); }
};

struct InlineUi : UiDispatcher {
  void post(std::function<void()> fn) override { fn(); }
};

struct FakeRecent : RecentDocs {
  std::vector<std::string> added;
  void add(const std::string& p) override { added.push_back(p); }
};

struct NoHttp : UpdateHttp {
  std::string feed;
  HttpResult get(const std::string& url, std::uint64_t) override {
    if (url.find("latest.json") != std::string::npos && !feed.empty())
      return {std::vector<std::uint8_t>(feed.begin(), feed.end()), ""};
    return {std::nullopt, "Could not resolve host"};
  }
};

struct RefusingInstaller : UpdateInstaller {
  std::optional<std::string> install(std::span<const std::uint8_t>, const Release&) override {
    return std::string("no installer in this test");
  }
};

struct Rig {
  FakeWindows windows;
  FakeEvents events;
  FakeApp app;
  FakeTray tray;
  FakeDialogs dialogs;
  FakeSecrets secrets;
  FakeNotifier notifier;
  InlineUi ui;
  PendingOpenFile pending;
  std::string feed;
  HostCommandBodies bodies{
      CommandPorts{windows, tray, dialogs, secrets, notifier, pending, ui, app,
                   UpdateSettings{"https://updates.zorva.invalid/sql-studio/latest.json",
                                  "RWTWN+LfAuesqBiYg0BnNa15OHQn1702bWhJ6Z23hVliOlsHQVkABWoA", "1.0.7"},
                   [this] {
                     auto h = std::make_unique<NoHttp>();
                     h->feed = feed;
                     return h;
                   },
                   [] { return std::make_unique<RefusingInstaller>(); }}};
  Rig() { windows.visible["main"] = true; }
};

std::string err(const Result<Json>& r) { return r ? "(ok " + r->dump() + ")" : r.error(); }

}  // namespace

TEST(FileCommands, ReadSaveAndWrite) {
  Rig rig;
  TempDir t;
  const auto bin = t.write("data.bin", std::string("\x00\x01\xFFxy", 5));
  EXPECT_EQ(rig.bodies.read_file_native(bin)->get<std::string>(), "AAH/eHk=");
  EXPECT_EQ(rig.bodies.read_file_native(t.write("empty", ""))->get<std::string>(), "");
  EXPECT_EQ(err(rig.bodies.read_file_native(t.path())),
            "Failed to read file from " + t.path() + ": Is a directory (os error 21)");

  // Decode faults write nothing, not even an empty file.
  const auto target = t.write("keep.txt", "original");
  for (const char* bad : {"QQ", "QQ==\n", "QR=="}) {
    const auto r = rig.bodies.save_file_native(target, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().rfind("Failed to decode base64: ", 0), 0u) << r.error();
    EXPECT_EQ(TempDir::read(target), "original");
  }
  EXPECT_FALSE(rig.bodies.save_file_native(t.path("never.bin"), "QQ"));
  EXPECT_FALSE(std::filesystem::exists(t.path("never.bin")));

  EXPECT_EQ(rig.bodies.save_file_native(target, "QUI=")->get<std::string>(), target);
  EXPECT_EQ(TempDir::read(target), "AB");
  EXPECT_EQ(err(rig.bodies.save_file_native(t.path("no/dir/x.bin"), "QUI=")),
            "Failed to write file to " + t.path("no/dir/x.bin") + ": No such file or directory (os error 2)");

  // The returned path is the one sent, relative paths included.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(t.path());
  const auto rel = rig.bodies.write_file_content_native("./rel.sql", "SELECT 1;\r\n");
  std::filesystem::current_path(old);
  EXPECT_EQ(rel->get<std::string>(), "./rel.sql");
  EXPECT_EQ(TempDir::read(t.path("rel.sql")), "SELECT 1;\r\n");
  EXPECT_EQ(err(rig.bodies.write_file_content_native("/dev/full", "x")),
            "Failed to write file to /dev/full: No space left on device (os error 28)");
}

TEST(FileCommands, DialogFilters) {
  struct Case {
    bool save;
    std::vector<std::string> exts;
    std::string name;
    std::vector<FileFilter> filters;
  };
  const Case cases[] = {
      {false, {}, "", {}},
      {false, {"sql"}, "", {{"Supported Files", {"sql"}}}},
      {false, {"csv", "xlsx"}, "", {{"Supported Files", {"csv", "xlsx"}}}},
      {true, {}, "report.tar.gz", {{"Target File", {"gz"}}}},
      {true, {}, "README", {}},
      {true, {}, "notes.", {}},
      {true, {}, ".env", {{"Target File", {"env"}}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.dialogs.answer = "/home/u/chosen \xEF\xBF\xBD.sql";
    const auto r = c.save ? rig.bodies.pick_save_file_native(c.name) : rig.bodies.pick_open_file_native(c.exts);
    EXPECT_EQ(r->get<std::string>(), "/home/u/chosen \xEF\xBF\xBD.sql");
    ASSERT_EQ(rig.dialogs.last_filters.size(), c.filters.size()) << c.name;
    for (std::size_t i = 0; i < c.filters.size(); ++i) {
      EXPECT_EQ(rig.dialogs.last_filters[i].name, c.filters[i].name);
      EXPECT_EQ(rig.dialogs.last_filters[i].extensions, c.filters[i].extensions);
    }
    if (c.save) {
      EXPECT_EQ(rig.dialogs.last_name, c.name);
    }
    rig.dialogs.answer.reset();
    EXPECT_TRUE(
        (c.save ? rig.bodies.pick_save_file_native(c.name) : rig.bodies.pick_open_file_native(c.exts))->is_null());
  }
}

TEST(CredentialCommands, TextsOfEachStep) {
  Rig rig;
  EXPECT_TRUE(rig.bodies.get_credential_secure("c1")->is_null());
  EXPECT_TRUE(rig.bodies.store_credential_secure("c1", "pw")->is_null());
  EXPECT_EQ(rig.bodies.get_credential_secure("c1")->get<std::string>(), "pw");
  EXPECT_TRUE(rig.bodies.delete_credential_secure("c1")->is_null());
  EXPECT_TRUE(rig.bodies.delete_credential_secure("c1")->is_null());

  rig.secrets.op_error = "locked";
  EXPECT_EQ(err(rig.bodies.store_credential_secure("c1", "pw")), "Keyring set error: locked");
  EXPECT_EQ(err(rig.bodies.get_credential_secure("c1")), "Keyring get error: locked");
  EXPECT_EQ(err(rig.bodies.delete_credential_secure("c1")), "Keyring delete error: locked");
  rig.secrets.init_error = "no Secret Service";
  for (const auto& r : {rig.bodies.store_credential_secure("c1", "pw"), rig.bodies.get_credential_secure("c1"),
                        rig.bodies.delete_credential_secure("c1")})
    EXPECT_EQ(err(r), "Keyring init error: no Secret Service");
}

TEST(DesktopCommands, NotificationAndTaskbar) {
  Rig rig;
  EXPECT_TRUE(rig.bodies.send_native_notification("it's", "a\nb")->is_null());
  EXPECT_EQ(rig.notifier.shown, (std::vector<std::pair<std::string, std::string>>{{"it's", "a\nb"}}));

  EXPECT_TRUE(rig.bodies.set_taskbar_progress(250, "normal")->is_null());
  EXPECT_TRUE(rig.bodies.set_taskbar_progress(std::nullopt, "error")->is_null());
  EXPECT_TRUE(rig.bodies.set_taskbar_progress(10, "Normal")->is_null());
  EXPECT_EQ(rig.windows.calls,
            (std::vector<std::string>{"progress main 1 100", "progress main 4 -", "progress main 0 10"}));
  rig.windows.progress_failure = "no session bus";
  EXPECT_EQ(err(rig.bodies.set_taskbar_progress(1, "normal")), "no session bus");
  rig.windows.visible.clear();
  EXPECT_EQ(err(rig.bodies.set_taskbar_progress(1, "normal")), "Main window not found");
}

TEST(TrayCommands, RebuildKeepsTheOldMenuOnFailure) {
  Rig rig;
  std::vector<TrayConnectionItem> many;
  for (int i = 0; i < 25; ++i) many.push_back({"id" + std::to_string(i), "n"});
  EXPECT_TRUE(rig.bodies.update_tray_connections(many)->is_null());
  ASSERT_TRUE(rig.tray.menu);
  EXPECT_EQ(rig.tray.menu->items.at(1).children.size(), 20u);
  rig.tray.refuse = "menu refused";
  EXPECT_EQ(err(rig.bodies.update_tray_connections({})), "menu refused");
  EXPECT_EQ(rig.tray.menu->items.at(1).children.size(), 20u);
  rig.tray.made = false;
  EXPECT_EQ(err(rig.bodies.update_tray_connections({})), "Tray icon not initialized");
}

TEST(PendingFileCommand, TakenOnce) {
  Rig rig;
  EXPECT_TRUE(rig.bodies.take_pending_open_file()->is_null());
  rig.pending.store(OpenFilePayload{"Report.SQL", "select 1;"});
  EXPECT_EQ(rig.bodies.take_pending_open_file()->dump(), R"({"path":"Report.SQL","content":"select 1;"})");
  EXPECT_TRUE(rig.bodies.take_pending_open_file()->is_null());
}

TEST(DetachedWindowCommand, LabelsSizesAndExistingWindows) {
  Rig rig;
  EXPECT_TRUE(rig.bodies.open_detached_window("tab_win_17", "Query 1", "/?tabId=t%201")->is_null());
  ASSERT_EQ(rig.windows.created.size(), 1u);
  const auto& s = rig.windows.created[0];
  EXPECT_EQ(s.label, "tab_win_17");
  EXPECT_EQ(s.title, "Query 1");
  EXPECT_EQ(s.url, "/?tabId=t%201");
  EXPECT_EQ(s.inner.width, 950);
  EXPECT_EQ(s.inner.height, 680);
  EXPECT_EQ(s.min_inner.width, 600);
  EXPECT_EQ(s.min_inner.height, 400);
  EXPECT_FALSE(s.maximized);
  EXPECT_TRUE(s.visible);

  // Same label again, and "main": shown and focused, nothing created, title unchanged.
  rig.windows.calls.clear();
  EXPECT_TRUE(rig.bodies.open_detached_window("tab_win_17", "Other", "/x")->is_null());
  EXPECT_TRUE(rig.bodies.open_detached_window("main", "Other", "/x")->is_null());
  EXPECT_EQ(rig.windows.created.size(), 1u);
  EXPECT_EQ(rig.windows.calls,
            (std::vector<std::string>{"show tab_win_17", "focus tab_win_17", "show main", "focus main"}));

  for (const char* bad : {"tab win", "tab.win", "", "tab\xC3\xA9"}) {
    const auto r = rig.bodies.open_detached_window(bad, "t", "/");
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().rfind("Failed to create detached window: ", 0), 0u) << r.error();
  }
  for (const char* good : {"a-b/c:d_E9"}) EXPECT_TRUE(rig.bodies.open_detached_window(good, "t", "/")) << good;
  rig.windows.create_failure = "the display is gone";
  EXPECT_EQ(err(rig.bodies.open_detached_window("tab_win_18", "t", "/")),
            "Failed to create detached window: the display is gone");
}

TEST(UpdateCommands, CheckAndInstallOutcomes) {
  Rig rig;
  EXPECT_EQ(rig.bodies.check_for_update().ok(), false);  // unreachable: a text, not null
  rig.feed = R"({"version":"1.0.7","notes":"same"})";
  EXPECT_TRUE(rig.bodies.check_for_update()->is_null());
  EXPECT_EQ(err(rig.bodies.install_update()), "No update available");
  EXPECT_EQ(rig.app.restarts, 0);
}

TEST(MenuAndTrayHandlers, EventsExitsAndWindowRequests) {
  struct Case {
    bool tray;
    const char* id;
    bool main_exists;
    std::vector<std::string> window_calls;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<int> exits;
  };
  const Case cases[] = {
      {false, "menu:quit", true, {}, {}, {0}},
      {false, "menu:new-query", true, {}, {{"menu:new-query", "null"}}, {}},
      {false, "menu:show-about", false, {}, {{"menu:show-about", "null"}}, {}},
      {false, "predefined-undo", true, {}, {}, {}},
      {true,
       "connect:c7",
       true,
       {"show main", "unminimize main", "focus main"},
       {{"tray:quick-connect", "\"c7\""}},
       {}},
      {true, "connect:", true, {"show main", "unminimize main", "focus main"}, {{"tray:quick-connect", "\"\""}}, {}},
      {true, "connect:c7", false, {}, {{"tray:quick-connect", "\"c7\""}}, {}},
      {true, "quit", true, {}, {}, {0}},
      {true, "toggle", true, {"hide main"}, {}, {}},
      {true, "connectx", true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    FakeWindows w;
    FakeEvents e;
    FakeApp a;
    if (c.main_exists) w.visible["main"] = true;
    if (c.tray)
      handle_tray_menu_event(c.id, w, e, a);
    else
      handle_menu_event(c.id, a, e);
    EXPECT_EQ(w.calls, c.window_calls) << c.id;
    EXPECT_EQ(e.sent, c.events) << c.id;
    EXPECT_EQ(a.exits, c.exits) << c.id;
  }
}

TEST(SecondLaunch, HandsTheFileToTheRunningInstance) {
  TempDir t;
  const auto good = t.write("q.sql", "\xEF\xBB\xBFSELECT 1;\r\n");
  const auto bad = t.write("latin.sql", "caf\xE9");
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::vector<std::string> recent;
    std::vector<std::pair<std::string, std::string>> events;
  };
  const Case cases[] = {
      {"readable file",
       {"/usr/bin/zorvasql-studio", good},
       {good},
       {{"zorva:open-sql-file", Json({{"path", good}, {"content", "\xEF\xBB\xBFSELECT 1;\r\n"}}).dump()}}},
      {"not UTF-8: recent only", {"prog", bad}, {bad}, {}},
      {"relative, not here: window only", {"prog", "elsewhere-only.sql"}, {}, {}},
      {"no argument", {"prog"}, {}, {}},
  };
  for (const auto& c : cases) {
    FakeWindows w;
    w.visible["main"] = false;
    FakeEvents e;
    FakeRecent r;
    handle_second_instance(c.argv, "/some/other/cwd", w, r, e);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"show main", "unminimize main", "focus main"})) << c.what;
    EXPECT_EQ(r.added, c.recent) << c.what;
    EXPECT_EQ(e.sent, c.events) << c.what;
  }
}
