#pragma once
// The tray icon's menu and where its choices and clicks go.
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"
#include "core/menu/menu_items.h"
#include "core/ports.h"

namespace zorva {

inline constexpr const char* kTrayId = "main-tray";
inline constexpr const char* kTrayTooltip = "ZorvaSQL Studio";
inline constexpr std::size_t kQuickConnectLimit = 20;

// "Show/Hide ZorvaSQL Studio", the "Quick Connect" submenu (first 20 connections, or the disabled
// "No saved connections"), "Quit ZorvaSQL Studio"; no separators, no accelerators.
MenuSpec build_tray_menu_spec(const std::vector<TrayConnectionItem>& connections);

struct TrayRoute {
  enum class Kind { Nothing, Toggle, Quit, QuickConnect } kind = Kind::Nothing;
  std::string connection_id;  // QuickConnect: the id after "connect:" (may be empty)
};
TrayRoute route_tray_menu_event(std::string_view id);

enum class MouseButton { Left, Middle, Right };
enum class ButtonState { Pressed, Released };
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Released;
};
// Only a left-button click on release toggles the main window.
bool tray_icon_event_toggles(const TrayIconEvent& e);

// "connect:<id>": main window shown, restored and focused (if it exists; errors ignored), then
// "tray:quick-connect" with the id; "quit": exit code 0; "toggle": show/hide main; anything else: nothing.
void handle_tray_menu_event(std::string_view id, WindowPort& windows, EventSink& events, AppControl& app);
void handle_tray_icon_event(const TrayIconEvent& e, WindowPort& windows);

}  // namespace zorva
