#pragma once
// The application's menu bar and where its choices go.
#include <string>
#include <string_view>

#include "core/menu/menu_items.h"
#include "core/ports.h"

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
// Carries the route out: exit code 0, or the event (payload null) to every window; send errors are ignored.
void handle_menu_event(std::string_view id, AppControl& app, EventSink& events);

}  // namespace zorva
