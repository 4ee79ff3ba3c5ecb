// The tray icon on the session bus: both objects exported, the item's own bus name owned, and the item
// registered with the tray host whenever one appears; without a session bus or a host it stays unseen.
#include "gtk/tray_sni.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>

#include "gtk/tray_sni_parts.h"

namespace zorva {

using tray_parts::kMenuXml;
using tray_parts::kSniXml;
using tray_parts::layout_from;

void SniTray::Impl::register_with_watcher() {
  if (!bus) return;
  g_dbus_connection_call(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
      "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
      nullptr,
      [](GObject* src, GAsyncResult* res, gpointer) {
        GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
        if (v) g_variant_unref(v);  // no tray host: the item stays unseen
      },
      nullptr);
}

SniTray::Impl::~Impl() {
  if (watch_id) g_bus_unwatch_name(watch_id);
  if (name_id) g_bus_unown_name(name_id);
  if (bus) {
    if (sni_reg) g_dbus_connection_unregister_object(bus, sni_reg);
    if (menu_reg) g_dbus_connection_unregister_object(bus, menu_reg);
    g_object_unref(bus);
  }
}

SniTray::SniTray() : impl_(std::make_unique<Impl>()) {}
SniTray::~SniTray() = default;

std::optional<std::string> SniTray::create(const std::string& id, const std::string& tooltip,
                                           std::span<const std::uint8_t> rgba, int width, int height,
                                           const MenuSpec& menu, Hooks hooks) {
  auto& s = *impl_;
  if (s.created) return std::string("The tray icon exists already");
  s.id = id;
  s.tooltip = tooltip;
  s.w = width;
  s.h = height;
  if (rgba.size() == static_cast<std::size_t>(width) * height * 4) {
    s.argb.resize(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {  // RGBA → ARGB32 in network byte order
      s.argb[i] = rgba[i + 3];
      s.argb[i + 1] = rgba[i];
      s.argb[i + 2] = rgba[i + 1];
      s.argb[i + 3] = rgba[i + 2];
    }
  }
  s.layout = layout_from(menu);
  s.hooks = std::move(hooks);
  s.created = true;

  s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!s.bus) return std::nullopt;  // no session bus: no tray to show, and nothing to fail start-up for

  GDBusNodeInfo* sni = g_dbus_node_info_new_for_xml(kSniXml, nullptr);
  GDBusNodeInfo* mnu = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
  static const GDBusInterfaceVTable sni_vt = {Impl::sni_call, Impl::sni_prop, nullptr, {}};
  static const GDBusInterfaceVTable menu_vt = {Impl::menu_call, Impl::menu_prop, nullptr, {}};
  GError* err = nullptr;
  s.sni_reg =
      g_dbus_connection_register_object(s.bus, "/StatusNotifierItem", sni->interfaces[0], &sni_vt, &s, nullptr, &err);
  if (s.sni_reg)
    s.menu_reg = g_dbus_connection_register_object(s.bus, "/MenuBar", mnu->interfaces[0], &menu_vt, &s, nullptr, &err);
  g_dbus_node_info_unref(sni);
  g_dbus_node_info_unref(mnu);
  if (!s.sni_reg || !s.menu_reg) {
    std::string text = err ? err->message : "the tray icon could not be exported";
    if (err) g_error_free(err);
    return text;
  }
  static std::atomic<int> counter{0};
  s.name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  s.name_id = g_bus_own_name_on_connection(s.bus, s.name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                           nullptr, nullptr);
  // (Re-)register whenever a tray host (watcher) appears.
  s.watch_id = g_bus_watch_name_on_connection(
      s.bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<Impl*>(self)->register_with_watcher();
      },
      nullptr, &s, nullptr);
  return std::nullopt;
}

std::optional<std::string> SniTray::set_menu(const MenuSpec& menu) {
  auto& s = *impl_;
  if (!s.created) return std::string("Tray icon not initialized");
  s.layout = layout_from(menu);
  ++s.revision;
  if (s.bus)
    g_dbus_connection_emit_signal(s.bus, nullptr, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated",
                                  g_variant_new("(ui)", s.revision, 0), nullptr);
  return std::nullopt;
}

bool SniTray::exists() const { return impl_->created; }
std::string SniTray::bus_name() const { return impl_->name; }

}  // namespace zorva
