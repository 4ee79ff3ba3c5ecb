#pragma once
// Window "main" lifetime, the set-up step, and the small menu-bar and tray models the set-up step installs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "launcher.hpp"
#include "menu_model.hpp"
#include "ports.hpp"

namespace zorva {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kToggleShortcut = "CmdOrCtrl+Shift+K";

// "CmdOrCtrl+Shift+K" → Control+Shift+K on this platform. Unknown modifiers or a missing key fail.
Result<Accelerator> parse_accelerator(std::string_view text);

// Visible (a failed query counts as hidden; minimised counts as visible) → hide, else show and focus.
void toggle_main_window(WindowPort& windows);

enum class WindowEventKind { CloseRequested, Other };
// True when the event is consumed (close becomes hide).
bool handle_main_window_event(WindowEventKind event, WindowPort& windows);

void handle_global_shortcut(const Accelerator& shortcut, ShortcutState state, WindowPort& windows);

enum class RunEvent { Ready, Exit, Other };
void handle_run_event(RunEvent event, BackendLauncher& launcher);

// Menu bar and tray models.
MenuSpec build_app_menu_spec();
MenuSpec build_tray_menu_spec(const std::vector<TrayConnectionItem>& connections);
void handle_menu_event(std::string_view id, AppControl& app, EventSink& events);
void handle_tray_menu_event(std::string_view id, WindowPort& windows, EventSink& events, AppControl& app);

// A second launch handed over its command line: bring window "main" back.
void handle_second_instance(const std::vector<std::string>& argv, const std::string& cwd, WindowPort& windows);

struct SetupPorts {
  MenuPort& menu;
  RecentDocs& recent;
  TrayPort& tray;
  ShortcutPort& shortcut;
  WindowPort& windows;
  Console& console;
  std::function<void()> attach_close_handler;  // attaches handle_main_window_event to window "main"
};

// Menu bar, recent document, tray, global shortcut, close-to-hide — in that order.
Result<void> setup_app(SetupPorts& ports, const std::optional<std::string>& startup_sql_path);

}  // namespace zorva
