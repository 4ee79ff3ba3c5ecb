// The tray item as a tray host sees it: StatusNotifierItem properties and clicks, the dbusmenu layout and
// its click events, registration with a watcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus_test_util.h"
#include "gtk/tray_sni.h"

using namespace zorva;
using namespace zorva::testing;

namespace {

// "label" for items ("label!" when disabled), "label(children)" for submenus.
std::string outline(GVariant* node) {
  gint32 id;
  GVariant *props, *kids;
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &kids);
  std::string s;
  const gchar* label = nullptr;
  gboolean enabled = TRUE;
  if (g_variant_lookup(props, "label", "&s", &label)) s = label;
  g_variant_lookup(props, "enabled", "b", &enabled);
  if (!enabled) s += "!";
  if (g_variant_n_children(kids) > 0) {
    s += "(";
    for (gsize i = 0; i < g_variant_n_children(kids); ++i) {
      GVariant* boxed = g_variant_get_child_value(kids, i);
      GVariant* child = g_variant_get_variant(boxed);
      if (i) s += " | ";
      s += outline(child);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    s += ")";
  }
  g_variant_unref(props);
  g_variant_unref(kids);
  return s;
}

std::string layout(GDBusConnection* c, const std::string& name) {
  GVariant* r = call(c, name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!r) return "(no reply)";
  guint32 rev;
  GVariant* root;
  g_variant_get(r, "(u@(ia{sv}av))", &rev, &root);
  auto s = outline(root);
  g_variant_unref(root);
  g_variant_unref(r);
  return s;
}

// The dbusmenu id of the item labelled `label` (depth-first), or -1.
gint32 find_id(GVariant* node, const std::string& label) {
  gint32 id;
  GVariant *props, *kids;
  g_variant_get(node, "(i@a{sv}@av)", &id, &props, &kids);
  const gchar* l = nullptr;
  gint32 found = -1;
  if (g_variant_lookup(props, "label", "&s", &l) && label == l) found = id;
  for (gsize i = 0; found < 0 && i < g_variant_n_children(kids); ++i) {
    GVariant* boxed = g_variant_get_child_value(kids, i);
    GVariant* child = g_variant_get_variant(boxed);
    found = find_id(child, label);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(kids);
  return found;
}

void click(GDBusConnection* c, const std::string& name, const std::string& label) {
  GVariant* r = call(c, name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(r);
  guint32 rev;
  GVariant* root;
  g_variant_get(r, "(u@(ia{sv}av))", &rev, &root);
  const gint32 id = find_id(root, label);
  g_variant_unref(root);
  g_variant_unref(r);
  ASSERT_GE(id, 0) << label;
  GVariant* done = call(c, name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  if (done) g_variant_unref(done);
}

}  // namespace

TEST(TrayItem, MenuLayoutClicksAndIconEvents) {
  std::vector<std::string> chosen;
  std::vector<TrayIconEvent> icon_events;
  std::vector<std::uint8_t> rgba(32 * 32 * 4, 0);
  rgba[0] = 0x11, rgba[1] = 0x22, rgba[2] = 0x33, rgba[3] = 0x44;

  SniTray tray;
  ASSERT_FALSE(tray.create(kTrayId, kTrayTooltip, rgba, 32, 32, build_tray_menu_spec({}),
                           {[&](const TrayIconEvent& e) { icon_events.push_back(e); },
                            [&](const std::string& id) { chosen.push_back(id); }}));
  GDBusConnection* host = private_session_connection();
  ASSERT_TRUE(host);
  const auto name = tray.bus_name();
  ASSERT_FALSE(name.empty());
  ASSERT_TRUE(pump_until([&] {
    GVariant* owner = g_dbus_connection_call_sync(
        host, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean has = FALSE;
    if (owner) g_variant_get(owner, "(b)", &has), g_variant_unref(owner);
    return has == TRUE;
  }));

  // Item properties as a tray host reads them.
  GVariant* all = call(host, name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                       g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_TRUE(all);
  GVariant* props = g_variant_get_child_value(all, 0);
  const gchar* s = nullptr;
  gboolean is_menu = TRUE;
  EXPECT_TRUE(g_variant_lookup(props, "Id", "&s", &s));
  EXPECT_STREQ(s, "main-tray");
  EXPECT_TRUE(g_variant_lookup(props, "ItemIsMenu", "b", &is_menu));
  EXPECT_FALSE(is_menu);
  GVariant* tip = g_variant_lookup_value(props, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
  ASSERT_TRUE(tip);
  const gchar* tip_title = nullptr;
  g_variant_get_child(tip, 2, "&s", &tip_title);
  EXPECT_STREQ(tip_title, "ZorvaSQL Studio");
  GVariant* pix = g_variant_lookup_value(props, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_TRUE(pix);
  ASSERT_EQ(g_variant_n_children(pix), 1u);
  gint32 w, h;
  GVariant* data;
  g_variant_get_child(pix, 0, "(ii@ay)", &w, &h, &data);
  EXPECT_EQ(w, 32);
  gsize n = 0;
  const auto* px = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(data, &n, 1));
  ASSERT_EQ(n, 32u * 32 * 4);
  EXPECT_EQ(std::vector<std::uint8_t>(px, px + 4), (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33}));  // ARGB
  g_variant_unref(data);
  g_variant_unref(pix);
  g_variant_unref(tip);
  g_variant_unref(props);
  g_variant_unref(all);

  // Fresh menu, then rebuilt from two connections.
  EXPECT_EQ(layout(host, name),
            "(Show/Hide ZorvaSQL Studio | Quick Connect(No saved connections!) | Quit ZorvaSQL Studio)");
  click(host, name, "No saved connections");  // disabled: never chosen
  const std::vector<TrayConnectionItem> two{{"c-1", "Production"}, {"", "Unnamed"}};
  ASSERT_FALSE(tray.set_menu(build_tray_menu_spec(two)));
  EXPECT_EQ(layout(host, name),
            "(Show/Hide ZorvaSQL Studio | Quick Connect(Production | Unnamed) | Quit ZorvaSQL Studio)");
  click(host, name, "Production");
  click(host, name, "Unnamed");
  click(host, name, "Show/Hide ZorvaSQL Studio");
  click(host, name, "Quit ZorvaSQL Studio");
  EXPECT_EQ(chosen, (std::vector<std::string>{"connect:c-1", "connect:", "toggle", "quit"}));

  // Clicks on the icon: left (Activate) toggles, the others do not.
  for (const char* m : {"Activate", "ContextMenu", "SecondaryActivate"}) {
    GVariant* r = call(host, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", m, g_variant_new("(ii)", 5, 5));
    if (r) g_variant_unref(r);
  }
  ASSERT_EQ(icon_events.size(), 3u);
  EXPECT_TRUE(tray_icon_event_toggles(icon_events[0]));
  EXPECT_FALSE(tray_icon_event_toggles(icon_events[1]));
  EXPECT_FALSE(tray_icon_event_toggles(icon_events[2]));

  g_dbus_connection_close_sync(host, nullptr, nullptr);
  g_object_unref(host);
}

TEST(TrayItem, RegistersWithATrayHostThatAppearsLater) {
  struct Watcher {
    std::vector<std::string> registered;
    bool owned = false;
  } watcher;
  SniTray tray;
  ASSERT_FALSE(tray.create(kTrayId, kTrayTooltip, {}, 0, 0, build_tray_menu_spec({}), {}));

  GDBusConnection* host = private_session_connection();
  ASSERT_TRUE(host);
  static const char* xml =
      "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
      "<arg type='s' direction='in'/></method></interface></node>";
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
  static const GDBusInterfaceVTable vt = {[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                             GVariant* params, GDBusMethodInvocation* inv, gpointer w) {
                                            const gchar* s;
                                            g_variant_get(params, "(&s)", &s);
                                            static_cast<Watcher*>(w)->registered.emplace_back(s);
                                            g_dbus_method_invocation_return_value(inv, nullptr);
                                          },
                                          nullptr,
                                          nullptr,
                                          {}};
  const guint reg = g_dbus_connection_register_object(host, "/StatusNotifierWatcher", info->interfaces[0], &vt,
                                                      &watcher, nullptr, nullptr);
  g_dbus_node_info_unref(info);
  const guint own = g_bus_own_name_on_connection(
      host, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer w) { static_cast<Watcher*>(w)->owned = true; }, nullptr, &watcher,
      nullptr);
  // Other programs on the bus may register too; ours must be among them.
  EXPECT_TRUE(pump_until([&] {
    return std::find(watcher.registered.begin(), watcher.registered.end(), tray.bus_name()) != watcher.registered.end();
  }));
  g_bus_unown_name(own);
  g_dbus_connection_unregister_object(host, reg);
  g_dbus_connection_close_sync(host, nullptr, nullptr);
  g_object_unref(host);
}

TEST(TrayItem, RebuildWithoutATrayFails) {
  SniTray tray;
  EXPECT_EQ(tray.set_menu(build_tray_menu_spec({})), std::optional<std::string>("Tray icon not initialized"));
  EXPECT_FALSE(tray.exists());
}
