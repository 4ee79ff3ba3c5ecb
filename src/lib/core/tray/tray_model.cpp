#include "core/tray/tray_model.h"

#include <algorithm>

#include "core/lifetime.h"

namespace zorva {

MenuSpec build_tray_menu_spec(const std::vector<TrayConnectionItem>& connections) {
  namespace M = menu;
  std::vector<MenuItemSpec> quick;
  const auto n = std::min(connections.size(), kQuickConnectLimit);
  for (std::size_t i = 0; i < n; ++i) quick.push_back(M::item("connect:" + connections[i].id, connections[i].name));
  if (quick.empty()) quick.push_back(M::item("placeholder:no-connections", "No saved connections", {}, false));
  MenuSpec menu;
  menu.items.push_back(M::item("toggle", "Show/Hide ZorvaSQL Studio"));
  menu.items.push_back(M::submenu("Quick Connect", std::move(quick)));
  menu.items.push_back(M::item("quit", "Quit ZorvaSQL Studio"));
  return menu;
}

TrayRoute route_tray_menu_event(std::string_view id) {
  constexpr std::string_view prefix = "connect:";
  if (id.size() >= prefix.size() && id.substr(0, prefix.size()) == prefix)
    return {TrayRoute::Kind::QuickConnect, std::string(id.substr(prefix.size()))};
  if (id == "quit") return {TrayRoute::Kind::Quit, {}};
  if (id == "toggle") return {TrayRoute::Kind::Toggle, {}};
  return {};
}

bool tray_icon_event_toggles(const TrayIconEvent& e) {
  return e.kind == TrayIconEvent::Kind::Click && e.button == MouseButton::Left && e.state == ButtonState::Released;
}

void handle_tray_menu_event(std::string_view id, WindowPort& windows, EventSink& events, AppControl& app) {
  const auto r = route_tray_menu_event(id);
  switch (r.kind) {
    case TrayRoute::Kind::QuickConnect:
      if (windows.exists(kMainWindow)) {
        (void)windows.show(kMainWindow);
        (void)windows.unminimize(kMainWindow);
        (void)windows.focus(kMainWindow);
      }
      events.emit_all("tray:quick-connect", Json(r.connection_id));
      break;
    case TrayRoute::Kind::Quit:
      app.exit(0);
      break;
    case TrayRoute::Kind::Toggle:
      toggle_main_window(windows);
      break;
    case TrayRoute::Kind::Nothing:
      break;
  }
}

void handle_tray_icon_event(const TrayIconEvent& e, WindowPort& windows) {
  if (tray_icon_event_toggles(e)) toggle_main_window(windows);
}

}  // namespace zorva
