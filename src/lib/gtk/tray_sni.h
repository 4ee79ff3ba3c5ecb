#pragma once
// The tray icon as a StatusNotifierItem with its menu exported over com.canonical.dbusmenu, both on the
// session bus (GIO only). Left click arrives as Activate and never opens the menu (ItemIsMenu false).
// Without a tray host (or without a session bus) the item simply stays unseen; start-up goes on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/menu/menu_items.h"
#include "core/tray/tray_model.h"

namespace zorva {

class SniTray {
 public:
  struct Hooks {
    std::function<void(const TrayIconEvent&)> on_icon;
    std::function<void(const std::string& item_id)> on_menu;
  };
  SniTray();
  ~SniTray();
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  // rgba: width*height*4 bytes, straight RGBA.
  std::optional<std::string> create(const std::string& id, const std::string& tooltip,
                                    std::span<const std::uint8_t> rgba, int width, int height, const MenuSpec& menu,
                                    Hooks hooks);
  // Replaces the whole menu; the previous menu stays when this fails.
  std::optional<std::string> set_menu(const MenuSpec& menu);
  bool exists() const;
  // The bus name the item is exported under (empty without a session bus).
  std::string bus_name() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorva
