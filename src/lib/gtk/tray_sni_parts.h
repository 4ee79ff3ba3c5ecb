#pragma once
// The tray's pieces (gtk/ only): the state both exported objects answer from, the StatusNotifierItem
// (tray_item.cpp) and its menu over com.canonical.dbusmenu (tray_menu.cpp). Their methods run on the
// main loop's thread, as the calls of SniTray do.
#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gtk/tray_sni.h"

namespace zorva {
namespace tray_parts {

// The introspection data of the two objects.
extern const char* const kSniXml;
extern const char* const kMenuXml;

struct Node {
  int id = 0;
  std::string item_id;  // our text id ("toggle", "connect:…")
  std::string label;
  bool enabled = true;
  bool separator = false;
  bool submenu = false;
  std::vector<int> children;
};

struct Layout {
  std::map<int, Node> nodes;  // 0 = root
};

// The menu's nodes numbered in order from 1 (0 is the root).
Layout layout_from(const MenuSpec& spec);

}  // namespace tray_parts

struct SniTray::Impl {
  using Layout = tray_parts::Layout;

  GDBusConnection* bus = nullptr;
  guint sni_reg = 0, menu_reg = 0, name_id = 0, watch_id = 0;
  std::string name;
  std::string id, tooltip;
  std::vector<std::uint8_t> argb;
  int w = 0, h = 0;
  Layout layout;
  guint32 revision = 1;
  Hooks hooks;
  bool created = false;

  // org.kde.StatusNotifierItem (tray_item.cpp).
  static void sni_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* inv, gpointer self_);
  static GVariant* sni_prop(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop, GError**,
                            gpointer self_);
  GVariant* pixmaps() const;

  // com.canonical.dbusmenu (tray_menu.cpp).
  static void menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* inv, gpointer self_);
  static GVariant* menu_prop(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop, GError**,
                             gpointer);

  // The item is announced to the tray host (tray_sni.cpp).
  void register_with_watcher();
  ~Impl();
};

}  // namespace zorva
