#include "core/menu/app_menu.h"

namespace zorva {

MenuSpec build_app_menu_spec() {
  namespace M = menu;
  MenuSpec bar;
  bar.items.push_back(M::submenu(
      "File",
      {M::item("menu:new-connection", "New Connection\u2026"),
       M::item("menu:new-query", "New Query Tab", "CmdOrCtrl+T"), M::item("menu:close-tab", "Close Tab", "CmdOrCtrl+W"),
       M::separator(), M::item("menu:export", "Export / Import Wizard\u2026", "CmdOrCtrl+E"),
       M::item("menu:migrate", "Migrate from Navicat\u2026"), M::separator(), M::item("menu:quit", "Quit")}));
  bar.items.push_back(M::submenu(
      "Edit", {M::predef(Predefined::Undo), M::predef(Predefined::Redo), M::separator(), M::predef(Predefined::Cut),
               M::predef(Predefined::Copy), M::predef(Predefined::Paste), M::predef(Predefined::SelectAll)}));
  bar.items.push_back(M::submenu("View", {M::item("menu:toggle-theme", "Toggle Light/Dark Theme"),
                                          M::item("menu:toggle-inspector", "Toggle Inspector Panel")}));
  bar.items.push_back(M::submenu("Window", {M::predef(Predefined::Minimize), M::predef(Predefined::Maximize),
                                            M::separator(), M::predef(Predefined::CloseWindow)}));
  bar.items.push_back(M::submenu("Help", {M::item("menu:show-help", "How to Use ZorvaSQL Studio"),
                                          M::item("menu:check-updates", "Check for Updates\u2026"), M::separator(),
                                          M::item("menu:show-about", "About ZorvaSQL Studio")}));
  return bar;
}

MenuRoute route_menu_event(std::string_view id) {
  if (id == "menu:quit") return {MenuRoute::Kind::Quit, {}};
  if (id.size() >= 5 && id.substr(0, 5) == "menu:") return {MenuRoute::Kind::Emit, std::string(id)};
  return {};
}

void handle_menu_event(std::string_view id, AppControl& app, EventSink& events) {
  const auto r = route_menu_event(id);
  if (r.kind == MenuRoute::Kind::Quit)
    app.exit(0);
  else if (r.kind == MenuRoute::Kind::Emit)
    events.emit_all(r.event, Json(nullptr));
}

}  // namespace zorva
