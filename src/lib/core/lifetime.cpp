#include "lifetime.h"

#include <algorithm>

namespace zorva {

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator a;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '+') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string p = parts[i];
    std::string lower = p;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    bool last = i + 1 == parts.size();
    if (p.empty()) return fail("invalid shortcut \"" + std::string(text) + "\": empty part");
    if (!last) {
      if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control")
        a.control = true;
      else if (lower == "shift")
        a.shift = true;
      else if (lower == "alt" || lower == "option")
        a.alt = true;
      else if (lower == "super" || lower == "cmd" || lower == "command" || lower == "meta")
        a.super = true;
      else
        return fail("invalid shortcut \"" + std::string(text) + "\": unknown modifier " + p);
    } else {
      if (p.size() == 1 && std::isalnum(static_cast<unsigned char>(p[0])))
        a.key = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))));
      else if (p.size() >= 2 && (p[0] == 'F' || p[0] == 'f') && std::all_of(p.begin() + 1, p.end(), ::isdigit))
        a.key = "F" + p.substr(1);
      else
        return fail("invalid shortcut \"" + std::string(text) + "\": unknown key " + p);
    }
  }
  return a;
}

void toggle_main_window(WindowPort& windows) {
  if (!windows.exists(kMainWindow)) return;
  auto visible = windows.is_visible(kMainWindow);
  if (visible && *visible) {
    (void)windows.hide(kMainWindow);
  } else {
    (void)windows.show(kMainWindow);
    (void)windows.focus(kMainWindow);
  }
}

bool handle_main_window_event(WindowEventKind event, WindowPort& windows) {
  if (event != WindowEventKind::CloseRequested) return false;
  (void)windows.hide(kMainWindow);
  return true;
}

void handle_global_shortcut(const Accelerator& shortcut, ShortcutState state, WindowPort& windows) {
  if (state != ShortcutState::Pressed) return;
  bool ctrl_form = shortcut.control && !shortcut.super;
  bool super_form = shortcut.super && !shortcut.control;
  if (!(ctrl_form || super_form) || !shortcut.shift || shortcut.alt || shortcut.key != "K") return;
  toggle_main_window(windows);
}

void handle_run_event(RunEvent event, BackendLauncher& launcher) {
  if (event == RunEvent::Exit) launcher.stop_backend();
}

Result<void> setup_app(SetupPorts& p, const std::optional<std::string>& startup_sql_path) {
  if (auto r = p.menu.set_app_menu(build_app_menu_spec()); !r) return r;
  if (startup_sql_path) p.recent.add(*startup_sql_path);
  if (auto r = p.tray.create(TraySpec{"main-tray", "ZorvaSQL Studio"}, build_tray_menu_spec({})); !r) return r;
  auto accel = parse_accelerator(kToggleShortcut);
  if (!accel) {
    p.console.err(lines::shortcut_failed(accel.error()));
  } else if (auto r = p.shortcut.register_global(*accel,
                                                 [&windows = p.windows](const Accelerator& a, ShortcutState s) {
                                                   handle_global_shortcut(a, s, windows);
                                                 });
             !r) {
    p.console.err(lines::shortcut_failed(r.error()));
  }
  if (p.windows.exists(kMainWindow) && p.attach_close_handler) p.attach_close_handler();
  return {};
}

}  // namespace zorva
