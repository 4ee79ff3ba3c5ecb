#include "tray_port.h"

#include "core/tray/tray_model.h"

namespace zorva::gtk {

Result<void> SniTrayPort::create(const TraySpec& spec, const MenuSpec& menu) {
  auto err = tray_.create(spec.id, spec.tooltip, icon_.rgba, icon_.width, icon_.height, menu,
                          {[this](const TrayIconEvent& e) { handle_tray_icon_event(e, windows_); },
                           [this](const std::string& id) { handle_tray_menu_event(id, windows_, events_, app_); }});
  if (err) return fail(*err);
  return {};
}

Result<void> SniTrayPort::set_menu(const MenuSpec& menu) {
  if (auto err = tray_.set_menu(menu)) return fail(*err);
  return {};
}

}  // namespace zorva::gtk
