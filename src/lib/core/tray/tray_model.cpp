#include "tray/tray_model.hpp"

#include <algorithm>

namespace zorva {

MenuSpec build_tray_menu_spec(std::span<const TrayConnectionItem> connections) {
  using M = MenuItemSpec;
  std::vector<M> quick;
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

}  // namespace zorva
