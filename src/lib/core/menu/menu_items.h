#pragma once
// Helpers for building menu descriptions (the model itself is core/menu_model.h).
#include <optional>
#include <string>
#include <vector>

#include "core/menu_model.h"

namespace zorva::menu {

MenuItemSpec item(std::string id, std::string label, std::optional<std::string> accel = {}, bool enabled = true);
MenuItemSpec separator();
MenuItemSpec predef(Predefined p);
MenuItemSpec submenu(std::string label, std::vector<MenuItemSpec> children);

}  // namespace zorva::menu

namespace zorva {

// "CmdOrCtrl+Shift+K" → "<Control><Shift>k" (GTK notation); nothing for a text it does not understand.
std::optional<std::string> to_gtk_accelerator(const std::string& accel);

// The label the platform shows for a predefined item.
const char* predefined_label(Predefined p);

}  // namespace zorva
