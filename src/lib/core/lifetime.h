#pragma once
// Window "main" lifetime, the set-up step, and the small menu-bar and tray models the set-up step installs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "intake/second_instance.h"
#include "launcher.h"
#include "menu/app_menu.h"
#include "menu_model.h"
#include "ports.h"
#include "tray/tray_model.h"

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

// Menu bar, tray and second launch: core/menu/app_menu.h, core/tray/tray_model.h,
// core/intake/second_instance.h (included above).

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
