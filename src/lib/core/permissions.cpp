#include "permissions.h"

#include <algorithm>

#include "dispatcher.h"

namespace zorva {

const std::vector<PluginArea>& plugin_catalogue() {
  static const std::vector<PluginArea> catalogue = [] {
    std::vector<PluginArea> c;
    c.push_back({"app",
                 {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener",
                  "supports_multiple_windows", "shell_version", "app_hide", "app_show", "default_window_icon",
                  "fetch_data_store_identifiers", "remove_data_store", "set_app_theme", "set_dock_visibility"},
                 {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener",
                  "supports_multiple_windows", "shell_version"}});
    c.push_back({"event", {"emit", "emit_to", "listen", "unlisten"}, {"emit", "emit_to", "listen", "unlisten"}});
    c.push_back({"global-shortcut",
                 {"register", "unregister", "is_registered", "register_all", "unregister_all"},
                 {"register", "unregister", "is_registered"}});
    std::vector<std::string_view> image = {"new", "from_bytes", "from_path", "rgba", "size"};
    c.push_back({"image", image, image});
    std::vector<std::string_view> menu = {"new",
                                          "append",
                                          "prepend",
                                          "insert",
                                          "remove",
                                          "remove_at",
                                          "items",
                                          "get",
                                          "popup",
                                          "create_default",
                                          "set_as_app_menu",
                                          "set_as_window_menu",
                                          "text",
                                          "set_text",
                                          "is_enabled",
                                          "set_enabled",
                                          "set_accelerator",
                                          "set_as_windows_menu",
                                          "set_as_help_menu",
                                          "is_checked",
                                          "set_checked",
                                          "set_icon"};
    c.push_back({"menu", menu, menu});
    std::vector<std::string_view> path = {"resolve_directory", "resolve", "normalize", "join",
                                          "dirname",           "extname", "basename",  "is_absolute"};
    c.push_back({"path", path, path});
    c.push_back({"resources", {"close"}, {"close"}});
    std::vector<std::string_view> tray = {"new",
                                          "get_by_id",
                                          "remove_by_id",
                                          "set_icon",
                                          "set_menu",
                                          "set_tooltip",
                                          "set_title",
                                          "set_visible",
                                          "set_temp_dir",
                                          "set_icon_template",
                                          "set_menu_on_left_click",
                                          "remove"};
    c.push_back({"tray", tray, tray});
    std::vector<std::string_view> updater = {"check", "download", "install", "download_and_install"};
    c.push_back({"updater", updater, updater});
    c.push_back({"webview",
                 {"get_all_webviews", "webview_position", "webview_size", "toggle_devtools", "create_webview",
                  "create_webview_window", "close", "show", "hide", "set_position", "set_size", "set_focus", "set_zoom",
                  "print", "reparent", "clear_all_browsing_data", "set_background_color", "set_auto_resize"},
                 {"get_all_webviews", "webview_position", "webview_size", "toggle_devtools"}});
    std::vector<std::string_view> window_state = {"filename", "restore_state", "save_window_state"};
    c.push_back({"window-state", window_state, window_state});
    std::vector<std::string_view> window_granted = {"get_all_windows",
                                                    "available_monitors",
                                                    "current_monitor",
                                                    "primary_monitor",
                                                    "monitor_from_point",
                                                    "cursor_position",
                                                    "scale_factor",
                                                    "inner_position",
                                                    "outer_position",
                                                    "inner_size",
                                                    "outer_size",
                                                    "theme",
                                                    "title",
                                                    "is_fullscreen",
                                                    "is_minimized",
                                                    "is_maximized",
                                                    "is_focused",
                                                    "is_decorated",
                                                    "is_resizable",
                                                    "is_maximizable",
                                                    "is_minimizable",
                                                    "is_closable",
                                                    "is_visible",
                                                    "is_enabled",
                                                    "is_always_on_top",
                                                    "activity_name",
                                                    "scene_identifier",
                                                    "toggle_maximize"};
    std::vector<std::string_view> window_refused = {"create",
                                                    "destroy",
                                                    "close",
                                                    "show",
                                                    "hide",
                                                    "center",
                                                    "maximize",
                                                    "unmaximize",
                                                    "minimize",
                                                    "unminimize",
                                                    "set_focus",
                                                    "set_title",
                                                    "set_icon",
                                                    "set_size",
                                                    "set_min_size",
                                                    "set_max_size",
                                                    "set_size_constraints",
                                                    "set_position",
                                                    "set_decorations",
                                                    "set_shadow",
                                                    "set_effects",
                                                    "set_fullscreen",
                                                    "set_simple_fullscreen",
                                                    "set_always_on_top",
                                                    "set_always_on_bottom",
                                                    "set_progress_bar",
                                                    "set_badge_count",
                                                    "set_badge_label",
                                                    "set_overlay_icon",
                                                    "set_cursor_icon",
                                                    "set_cursor_position",
                                                    "set_cursor_visible",
                                                    "set_cursor_grab",
                                                    "set_ignore_cursor_events",
                                                    "start_dragging",
                                                    "start_resize_dragging",
                                                    "set_resizable",
                                                    "set_maximizable",
                                                    "set_minimizable",
                                                    "set_closable",
                                                    "set_enabled",
                                                    "set_skip_taskbar",
                                                    "set_content_protected",
                                                    "set_visible_on_all_workspaces",
                                                    "set_focusable",
                                                    "set_background_color",
                                                    "set_title_bar_style",
                                                    "set_theme",
                                                    "request_user_attention",
                                                    "set_traffic_light_position"};
    std::vector<std::string_view> window_all = window_granted;
    window_all.insert(window_all.end(), window_refused.begin(), window_refused.end());
    c.push_back({"window", window_all, window_granted});
    c.push_back({"log", {"log"}, {}});
    return c;
  }();
  return catalogue;
}

bool glob_match(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

PermissionTable PermissionTable::build_default() {
  PermissionTable t;
  for (const auto& area : plugin_catalogue())
    for (auto cmd : area.granted)
      t.grants_[std::string(area.name) + "|" + std::string(cmd)].push_back(CommandGrant{true, {"main"}, {}});
  return t;
}

bool split_plugin_command(std::string_view name, std::string_view* area, std::string_view* command) {
  constexpr std::string_view kPrefix = "plugin:";
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  name.remove_prefix(kPrefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return false;
  *area = name.substr(0, bar);
  *command = name.substr(bar + 1);
  return true;
}

bool PermissionTable::allows(std::string_view plugin_command, std::string_view label, bool local_page) const {
  std::string_view area, command;
  if (!split_plugin_command(plugin_command, &area, &command)) return find_host_command(plugin_command) != nullptr;
  auto it = grants_.find(std::string(area) + "|" + std::string(command));
  if (it == grants_.end()) return false;
  for (const auto& g : it->second) {
    if (g.local_only && !local_page) continue;
    bool window_ok =
        std::any_of(g.windows.begin(), g.windows.end(), [&](const std::string& pat) { return glob_match(pat, label); });
    bool view_ok = std::any_of(g.webviews.begin(), g.webviews.end(),
                               [&](const std::string& pat) { return glob_match(pat, label); });
    if (window_ok || view_ok) return true;
  }
  return false;
}

std::size_t PermissionTable::granted_in(std::string_view area) const {
  std::string prefix = std::string(area) + "|";
  return std::count_if(grants_.begin(), grants_.end(),
                       [&](const auto& kv) { return kv.first.compare(0, prefix.size(), prefix) == 0; });
}

}  // namespace zorva
