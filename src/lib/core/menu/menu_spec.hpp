#pragma once
// Platform-neutral description of a menu; the GTK layer turns it into widgets or D-Bus menu layouts.
#include <optional>
#include <string>
#include <vector>

namespace zorva {

enum class Predefined { Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Maximize, CloseWindow };

struct MenuItemSpec {
  enum class Kind { Item, Separator, Predefined, Submenu };
  Kind kind = Kind::Item;
  std::string id;                          // "menu:…", "toggle", "connect:<id>", … (empty for separators)
  std::string label;
  std::optional<std::string> accelerator;  // "CmdOrCtrl+T" notation
  bool enabled = true;
  Predefined predefined = Predefined::Undo;
  std::vector<MenuItemSpec> children;      // Submenu only

  static MenuItemSpec item(std::string id, std::string label, std::optional<std::string> accel = {},
                           bool enabled = true);
  static MenuItemSpec separator();
  static MenuItemSpec predef(Predefined p);
  static MenuItemSpec submenu(std::string label, std::vector<MenuItemSpec> children);
};

struct MenuSpec {
  std::vector<MenuItemSpec> items;  // for a menu bar: the top-level submenus
};

// "CmdOrCtrl+Shift+K" → "<Control><Shift>k" (GTK notation); nothing for a text it does not understand.
std::optional<std::string> to_gtk_accelerator(const std::string& accel);

// The label the platform shows for a predefined item.
const char* predefined_label(Predefined p);

}  // namespace zorva
