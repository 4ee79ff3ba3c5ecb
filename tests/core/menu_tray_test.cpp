#include <gtest/gtest.h>

#include "core/menu/app_menu.h"
#include "core/tray/tray_model.h"

using namespace zorva;

namespace {
// "label[id]{accel}" per item, "-" for separators, "P:label" for predefined, "label(children)" for submenus.
std::string outline(const std::vector<MenuItemSpec>& items) {
  std::string s;
  for (const auto& m : items) {
    if (!s.empty()) s += " | ";
    switch (m.kind) {
      case MenuItemSpec::Kind::Separator:
        s += "-";
        break;
      case MenuItemSpec::Kind::Predefined:
        s += "P:" + m.label;
        break;
      case MenuItemSpec::Kind::Submenu:
        s += m.label + "(" + outline(m.children) + ")";
        break;
      case MenuItemSpec::Kind::Item:
        s += m.label + "[" + m.id + "]";
        if (m.accelerator) s += "{" + *m.accelerator + "}";
        if (!m.enabled) s += "!";
        break;
    }
  }
  return s;
}
}  // namespace

TEST(AppMenu, FiveMenusInOrder) {
  const auto bar = build_app_menu_spec();
  EXPECT_EQ(outline(bar.items),
            "File(New Connection\u2026[menu:new-connection] | New Query Tab[menu:new-query]{CmdOrCtrl+T} | "
            "Close Tab[menu:close-tab]{CmdOrCtrl+W} | - | Export / Import Wizard\u2026[menu:export]{CmdOrCtrl+E} | "
            "Migrate from Navicat\u2026[menu:migrate] | - | Quit[menu:quit]) | "
            "Edit(P:Undo | P:Redo | - | P:Cut | P:Copy | P:Paste | P:Select All) | "
            "View(Toggle Light/Dark Theme[menu:toggle-theme] | Toggle Inspector Panel[menu:toggle-inspector]) | "
            "Window(P:Minimize | P:Maximize | - | P:Close Window) | "
            "Help(How to Use ZorvaSQL Studio[menu:show-help] | Check for Updates\u2026[menu:check-updates] | - | "
            "About ZorvaSQL Studio[menu:show-about])");
}

TEST(AppMenu, RoutingOfChosenIds) {
  struct Case {
    const char* id;
    MenuRoute::Kind kind;
  };
  const Case cases[] = {
      {"menu:quit", MenuRoute::Kind::Quit},
      {"menu:new-query", MenuRoute::Kind::Emit},
      {"menu:check-updates", MenuRoute::Kind::Emit},
      {"menu:", MenuRoute::Kind::Emit},
      {"menu", MenuRoute::Kind::Nothing},
      {"Menu:quit", MenuRoute::Kind::Nothing},
      {"menu:quit ", MenuRoute::Kind::Emit},
      {"edit.undo", MenuRoute::Kind::Nothing},
      {"", MenuRoute::Kind::Nothing},
  };
  for (const auto& c : cases) {
    const auto r = route_menu_event(c.id);
    EXPECT_EQ(r.kind, c.kind) << c.id;
    if (c.kind == MenuRoute::Kind::Emit) {
      EXPECT_EQ(r.event, c.id);
    }
  }
}

TEST(AppMenu, AcceleratorsInGtkNotation) {
  EXPECT_EQ(to_gtk_accelerator("CmdOrCtrl+T"), "<Control>t");
  EXPECT_EQ(to_gtk_accelerator("CmdOrCtrl+Shift+K"), "<Control><Shift>k");
  EXPECT_EQ(to_gtk_accelerator("Hyper+T"), std::nullopt);
  EXPECT_EQ(to_gtk_accelerator("CmdOrCtrl+F12"), std::nullopt);
}

TEST(TrayMenu, QuickConnectListFromZeroTwoAndTwentyFiveItems) {
  EXPECT_EQ(outline(build_tray_menu_spec({}).items),
            "Show/Hide ZorvaSQL Studio[toggle] | Quick Connect(No saved connections[placeholder:no-connections]!) | "
            "Quit ZorvaSQL Studio[quit]");

  const std::vector<TrayConnectionItem> two{{"c1", "Prod"}, {"", "No id"}};
  EXPECT_EQ(outline(build_tray_menu_spec(two).items),
            "Show/Hide ZorvaSQL Studio[toggle] | Quick Connect(Prod[connect:c1] | No id[connect:]) | "
            "Quit ZorvaSQL Studio[quit]");

  std::vector<TrayConnectionItem> many;
  for (int i = 1; i <= 25; ++i) many.push_back({"id" + std::to_string(i), "Conn " + std::to_string(i)});
  const auto menu = build_tray_menu_spec(many);
  const auto& quick = menu.items.at(1).children;
  ASSERT_EQ(quick.size(), 20u);
  EXPECT_EQ(quick.front().id, "connect:id1");
  EXPECT_EQ(quick.back().id, "connect:id20");
  for (const auto& m : quick) EXPECT_TRUE(m.enabled && !m.accelerator);
}

TEST(TrayMenu, RoutingOfChosenIdsAndClicks) {
  struct Case {
    const char* id;
    TrayRoute::Kind kind;
    const char* conn;
  };
  const Case cases[] = {
      {"connect:", TrayRoute::Kind::QuickConnect, ""},
      {"connect:x", TrayRoute::Kind::QuickConnect, "x"},
      {"connect:a:b", TrayRoute::Kind::QuickConnect, "a:b"},
      {"quit", TrayRoute::Kind::Quit, ""},
      {"toggle", TrayRoute::Kind::Toggle, ""},
      {"connectx", TrayRoute::Kind::Nothing, ""},
      {"connect", TrayRoute::Kind::Nothing, ""},
      {"Quit", TrayRoute::Kind::Nothing, ""},
      {"placeholder:no-connections", TrayRoute::Kind::Nothing, ""},
      {"", TrayRoute::Kind::Nothing, ""},
  };
  for (const auto& c : cases) {
    const auto r = route_tray_menu_event(c.id);
    EXPECT_EQ(r.kind, c.kind) << c.id;
    EXPECT_EQ(r.connection_id, c.conn) << c.id;
  }

  using K = TrayIconEvent::Kind;
  struct Click {
    TrayIconEvent e;
    bool toggles;
  };
  const Click clicks[] = {
      {{K::Click, MouseButton::Left, ButtonState::Released}, true},
      {{K::Click, MouseButton::Left, ButtonState::Pressed}, false},
      {{K::Click, MouseButton::Right, ButtonState::Released}, false},
      {{K::Click, MouseButton::Middle, ButtonState::Released}, false},
      {{K::DoubleClick, MouseButton::Left, ButtonState::Released}, false},
      {{K::Enter, MouseButton::Left, ButtonState::Released}, false},
  };
  for (const auto& c : clicks) EXPECT_EQ(tray_icon_event_toggles(c.e), c.toggles);
}
