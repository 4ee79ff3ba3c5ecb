#pragma once
// The application's menu bar and where its choices go.
#include <string>
#include <string_view>

#include "menu/menu_spec.hpp"

namespace zorva {

// Five menus: File, Edit, View, Window, Help, with the host's own "menu:…" items and the predefined ones.
MenuSpec build_app_menu_spec();

struct MenuRoute {
  enum class Kind { Nothing, Quit, Emit } kind = Kind::Nothing;
  std::string event;  // Emit: the host event's name (the whole id); payload null
};

// "menu:quit" ends the program; any other "menu:…" id becomes a host event of that name; other ids
// (the predefined items, which the shell performs itself) do nothing.
MenuRoute route_menu_event(std::string_view id);

}  // namespace zorva
