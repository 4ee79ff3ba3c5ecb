#include "core/lifetime.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace zorva {
namespace {

TEST(WindowLifetime, ToggleByVisibility) {
  struct Case {
    const char* name;
    bool visible, minimized, query_fails, exists;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"visible → hidden", true, false, false, true, {"is_visible", "hide"}},
      {"hidden → shown and focused", false, false, false, true, {"is_visible", "show", "focus"}},
      {"minimised counts as visible, no restore", true, true, false, true, {"is_visible", "hide"}},
      {"failed query counts as hidden", true, false, true, true, {"is_visible", "show", "focus"}},
      {"no main window: nothing", true, false, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeWindows w;
    w.visible = c.visible;
    w.minimized = c.minimized;
    w.query_fails = c.query_fails;
    if (!c.exists) w.labels.clear();
    toggle_main_window(w);
    EXPECT_EQ(w.calls, c.calls);
  }
}

TEST(WindowLifetime, CloseRequestHidesOnly) {
  test::FakeWindows w;
  EXPECT_TRUE(handle_main_window_event(WindowEventKind::CloseRequested, w));
  EXPECT_EQ(w.calls, std::vector<std::string>{"hide"});
  EXPECT_FALSE(handle_main_window_event(WindowEventKind::Other, w));
  EXPECT_EQ(w.calls.size(), 1u);
}

TEST(WindowLifetime, ShortcutActsOnPressOfItsOwnCombination) {
  Accelerator ctrl{true, true, false, false, "K"};
  Accelerator super{false, true, false, true, "K"};
  Accelerator no_shift{true, false, false, false, "K"};
  Accelerator other_key{true, true, false, false, "J"};
  Accelerator both{true, true, false, true, "K"};
  const std::vector<std::tuple<Accelerator, ShortcutState, bool>> cases = {
      {ctrl, ShortcutState::Pressed, true},       {ctrl, ShortcutState::Released, false},
      {super, ShortcutState::Pressed, true},      {no_shift, ShortcutState::Pressed, false},
      {other_key, ShortcutState::Pressed, false}, {both, ShortcutState::Pressed, false}};
  for (const auto& [accel, state, toggles] : cases) {
    test::FakeWindows w;
    handle_global_shortcut(accel, state, w);
    EXPECT_EQ(!w.calls.empty(), toggles) << accel.key << (state == ShortcutState::Pressed ? " pressed" : " released");
  }
}

TEST(WindowLifetime, AcceleratorTexts) {
  auto a = parse_accelerator("CmdOrCtrl+Shift+K");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (Accelerator{true, true, false, false, "K"}));
  EXPECT_TRUE(parse_accelerator("Ctrl+Alt+F5"));
  EXPECT_FALSE(parse_accelerator("Hyper+K"));
  EXPECT_FALSE(parse_accelerator("Ctrl+"));
  EXPECT_FALSE(parse_accelerator("Ctrl+Shift+Enterr"));
}

TEST(WindowLifetime, ExitStopsTheStartedServiceOnce) {
  test::FakeConsole console;
  test::FakeProber prober;
  test::FakeFs fs;
  test::FakeProcess process;
  test::FakeSleeper sleeper;
  test::FakeEnv env;
  test::FakeTokens tokens;
  fs.exe = Path("/opt/z/zorvasql-studio");
  fs.present = {"/opt/z/zorvasql-backend"};
  BackendLauncher launcher(console, prober, fs, process, sleeper, env, tokens);
  launcher.ensure_backend();
  handle_run_event(RunEvent::Ready, launcher);
  EXPECT_TRUE(process.killed.empty());
  handle_run_event(RunEvent::Exit, launcher);
  handle_run_event(RunEvent::Exit, launcher);
  EXPECT_EQ(process.killed, std::vector<long>{4242});
}

// Records the order of the set-up step's actions and can fail any of them.
struct SetupRig : MenuPort, RecentDocs, TrayPort, ShortcutPort {
  std::vector<std::string> log;
  bool menu_fails = false, tray_fails = false, shortcut_fails = false;
  test::FakeWindows windows;
  test::FakeConsole console;
  std::function<void(const Accelerator&, ShortcutState)> shortcut;
  Result<void> set_app_menu(const MenuSpec&) override {
    log.push_back("menu");
    if (menu_fails) return fail("no menu");
    return {};
  }
  void add(const std::string& p) override { log.push_back("recent:" + p); }
  Result<void> create(const TraySpec& s, const MenuSpec&) override {
    log.push_back("tray:" + s.id);
    if (tray_fails) return fail("no tray");
    return {};
  }
  Result<void> set_menu(const MenuSpec&) override { return {}; }
  bool exists() const override { return true; }
  Result<void> register_global(const Accelerator& a,
                               std::function<void(const Accelerator&, ShortcutState)> h) override {
    log.push_back("shortcut:" + a.key);
    if (shortcut_fails) return fail("the key combination <Control><Shift>k is already held by another program");
    shortcut = std::move(h);
    return {};
  }
  Result<void> run(std::optional<std::string> sql) {
    SetupPorts ports{*this, *this, *this, *this, windows, console, [this] { log.push_back("close-handler"); }};
    return setup_app(ports, sql);
  }
};

TEST(SetupStep, OrderAndFailures) {
  {
    SetupRig r;
    EXPECT_TRUE(r.run(std::string("notes/../a.SQL")));
    EXPECT_EQ(r.log, (std::vector<std::string>{"menu", "recent:notes/../a.SQL", "tray:main-tray", "shortcut:K",
                                               "close-handler"}));
    EXPECT_TRUE(r.console.all.empty());
    r.windows.calls.clear();
    r.shortcut(Accelerator{true, true, false, false, "K"}, ShortcutState::Pressed);
    EXPECT_EQ(r.windows.calls, (std::vector<std::string>{"is_visible", "hide"}));
  }
  {
    SetupRig r;
    r.menu_fails = true;
    auto res = r.run(std::string("a.sql"));
    EXPECT_FALSE(res);
    EXPECT_EQ(r.log, std::vector<std::string>{"menu"});
  }
  {
    SetupRig r;
    r.tray_fails = true;
    EXPECT_FALSE(r.run(std::nullopt));
    EXPECT_EQ(r.log, (std::vector<std::string>{"menu", "tray:main-tray"}));
  }
  {
    SetupRig r;
    r.shortcut_fails = true;
    EXPECT_TRUE(r.run(std::nullopt));
    EXPECT_EQ(r.log, (std::vector<std::string>{"menu", "tray:main-tray", "shortcut:K", "close-handler"}));
    EXPECT_EQ(r.console.all,
              std::vector<std::string>{"err:[ZorvaSQL] Failed to register global shortcut: the key combination "
                                       "<Control><Shift>k is already held by another program"});
  }
  {
    SetupRig r;
    r.windows.labels.clear();
    EXPECT_TRUE(r.run(std::nullopt));
    EXPECT_EQ(r.log.back(), "shortcut:K");  // no main window: no close handler
  }
}

TEST(TrayModel, QuickConnectListAndRouting) {
  std::vector<TrayConnectionItem> many;
  for (int i = 0; i < 25; ++i) many.push_back({"id" + std::to_string(i), "Conn " + std::to_string(i)});
  auto menu = build_tray_menu_spec(many);
  ASSERT_EQ(menu.items.size(), 3u);
  EXPECT_EQ(menu.items[1].children.size(), 20u);
  EXPECT_EQ(menu.items[1].children[0].id, "connect:id0");
  auto empty = build_tray_menu_spec({});
  ASSERT_EQ(empty.items[1].children.size(), 1u);
  EXPECT_EQ(empty.items[1].children[0].label, "No saved connections");
  EXPECT_FALSE(empty.items[1].children[0].enabled);

  struct App : AppControl {
    std::vector<int> exits;
    void exit(int c) override { exits.push_back(c); }
    void restart() override {}
  };
  const std::vector<std::tuple<const char*, std::vector<std::string>, std::vector<std::string>, int>> cases = {
      {"connect:abc", {"show", "unminimize", "focus"}, {R"(all:tray:quick-connect:"abc")"}, -1},
      {"connect:", {"show", "unminimize", "focus"}, {R"(all:tray:quick-connect:"")"}, -1},
      {"toggle", {"is_visible", "hide"}, {}, -1},
      {"quit", {}, {}, 0},
      {"connectx", {}, {}, -1},
      {"", {}, {}, -1},
  };
  for (const auto& [id, calls, events, exit_code] : cases) {
    test::FakeWindows w;
    test::FakeEvents e;
    App app;
    handle_tray_menu_event(id, w, e, app);
    EXPECT_EQ(w.calls, calls) << id;
    EXPECT_EQ(e.sent, events) << id;
    EXPECT_EQ(app.exits.empty() ? -1 : app.exits[0], exit_code) << id;
  }
}

}  // namespace
}  // namespace zorva
