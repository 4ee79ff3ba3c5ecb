#pragma once
// Platform-neutral description of a menu (menu bar or tray menu); the backends draw it.
#include <optional>
#include <string>
#include <vector>

namespace zorva {

enum class Predefined { None, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Maximize, CloseWindow };

struct MenuItemSpec {
  enum class Kind { Item, Separator, Predefined, Submenu } kind = Kind::Item;
  std::string id;
  std::string label;
  std::optional<std::string> accelerator;  // e.g. "CmdOrCtrl+T"
  bool enabled = true;
  Predefined predefined = Predefined::None;
  std::vector<MenuItemSpec> children;
};

struct MenuSpec {
  std::vector<MenuItemSpec> items;  // top level: submenus for a menu bar, items for a tray menu
};

}  // namespace zorva
