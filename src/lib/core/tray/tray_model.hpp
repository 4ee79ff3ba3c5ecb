#pragma once
// The tray icon's menu and where its choices and clicks go.
#include <span>
#include <string>
#include <string_view>

#include "menu/menu_spec.hpp"

namespace zorva {

struct TrayConnectionItem {
  std::string id;
  std::string name;
};

inline constexpr const char* kTrayId = "main-tray";
inline constexpr const char* kTrayTooltip = "ZorvaSQL Studio";
inline constexpr std::size_t kQuickConnectLimit = 20;

// "Show/Hide ZorvaSQL Studio", the "Quick Connect" submenu (first 20 connections, or the disabled
// "No saved connections"), "Quit ZorvaSQL Studio"; no separators, no accelerators.
MenuSpec build_tray_menu_spec(std::span<const TrayConnectionItem> connections);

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

}  // namespace zorva
