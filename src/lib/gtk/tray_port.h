#pragma once
// The tray port: the StatusNotifierItem with the application's icon; clicks and menu items go to the core's
// tray rules.
#include "core/app_context.h"
#include "core/ports.h"
#include "tray_sni.h"

namespace zorva::gtk {

class SniTrayPort final : public TrayPort {
 public:
  SniTrayPort(WindowIcon icon, WindowPort& windows, EventSink& events, AppControl& app)
      : icon_(icon), windows_(windows), events_(events), app_(app) {}
  Result<void> create(const TraySpec& spec, const MenuSpec& menu) override;
  Result<void> set_menu(const MenuSpec& menu) override;
  bool exists() const override { return tray_.exists(); }

 private:
  WindowIcon icon_;
  WindowPort& windows_;
  EventSink& events_;
  AppControl& app_;
  SniTray tray_;
};

}  // namespace zorva::gtk
