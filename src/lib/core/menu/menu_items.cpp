#include "core/menu/menu_items.h"

#include <cctype>

namespace zorva::menu {

MenuItemSpec item(std::string id, std::string label, std::optional<std::string> accel, bool enabled) {
  MenuItemSpec m;
  m.kind = MenuItemSpec::Kind::Item;
  m.id = std::move(id);
  m.label = std::move(label);
  m.accelerator = std::move(accel);
  m.enabled = enabled;
  return m;
}
MenuItemSpec separator() {
  MenuItemSpec m;
  m.kind = MenuItemSpec::Kind::Separator;
  return m;
}
MenuItemSpec predef(Predefined p) {
  MenuItemSpec m;
  m.kind = MenuItemSpec::Kind::Predefined;
  m.predefined = p;
  m.label = predefined_label(p);
  return m;
}
MenuItemSpec submenu(std::string label, std::vector<MenuItemSpec> children) {
  MenuItemSpec m;
  m.kind = MenuItemSpec::Kind::Submenu;
  m.label = std::move(label);
  m.children = std::move(children);
  return m;
}

}  // namespace zorva::menu

namespace zorva {

const char* predefined_label(Predefined p) {
  switch (p) {
    case Predefined::Undo:
      return "Undo";
    case Predefined::Redo:
      return "Redo";
    case Predefined::Cut:
      return "Cut";
    case Predefined::Copy:
      return "Copy";
    case Predefined::Paste:
      return "Paste";
    case Predefined::SelectAll:
      return "Select All";
    case Predefined::Minimize:
      return "Minimize";
    case Predefined::Maximize:
      return "Maximize";
    case Predefined::CloseWindow:
      return "Close Window";
    case Predefined::None:
      return "";
  }
  return "";
}

std::optional<std::string> to_gtk_accelerator(const std::string& accel) {
  std::string out;
  std::size_t start = 0;
  std::string key;
  for (;;) {
    const auto plus = accel.find('+', start);
    const std::string part = accel.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      key = part;
      break;
    }
    if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control")
      out += "<Control>";
    else if (part == "Shift")
      out += "<Shift>";
    else if (part == "Alt")
      out += "<Alt>";
    else
      return std::nullopt;
    start = plus + 1;
  }
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return out + static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return std::nullopt;
}

}  // namespace zorva
