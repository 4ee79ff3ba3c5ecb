#include "gtk/tray_sni.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <vector>

namespace zorva {
namespace {

const char* kSniXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg name='x' type='i'/><arg name='y' type='i'/></method>"
    "<method name='Activate'><arg name='x' type='i'/><arg name='y' type='i'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i'/><arg name='y' type='i'/></method>"
    "<method name='Scroll'><arg name='delta' type='i'/><arg name='orientation' type='s'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg type='s'/></signal>"
    "</interface></node>";

const char* kMenuXml =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/><arg type='(ia{sv}av)' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a(ia{sv})' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Event'><arg type='i' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='in'/>"
    "<arg type='u' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' direction='in'/><arg type='ai' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' direction='in'/><arg type='ai' direction='out'/>"
    "<arg type='ai' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})'/><arg type='a(ias)'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "<signal name='ItemActivationRequested'><arg type='i'/><arg type='u'/></signal>"
    "</interface></node>";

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

void add_items(Layout& l, int parent, const std::vector<MenuItemSpec>& items, int& next) {
  for (const auto& m : items) {
    Node n;
    n.id = next++;
    n.label = m.label;
    n.item_id = m.id;
    n.enabled = m.enabled;
    n.separator = m.kind == MenuItemSpec::Kind::Separator;
    n.submenu = m.kind == MenuItemSpec::Kind::Submenu;
    const int id = n.id;
    l.nodes[id] = n;
    l.nodes[parent].children.push_back(id);
    if (m.kind == MenuItemSpec::Kind::Submenu) add_items(l, id, m.children, next);
  }
}

Layout layout_from(const MenuSpec& spec) {
  Layout l;
  l.nodes[0] = Node{};
  l.nodes[0].submenu = true;
  int next = 1;
  add_items(l, 0, spec.items, next);
  return l;
}

bool wanted(GVariant* names, const char* name) {
  if (!names || g_variant_n_children(names) == 0) return true;
  const gchar* s;
  GVariantIter it;
  g_variant_iter_init(&it, names);
  while (g_variant_iter_next(&it, "&s", &s))
    if (g_strcmp0(s, name) == 0) return true;
  return false;
}

GVariant* props_of(const Node& n, GVariant* names) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  if (n.id == 0) {
    if (wanted(names, "children-display"))
      g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&b);
  }
  if (n.separator) {
    if (wanted(names, "type")) g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&b);
  }
  if (wanted(names, "label")) g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(n.label.c_str()));
  if (wanted(names, "enabled")) g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(n.enabled));
  if (wanted(names, "visible")) g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(TRUE));
  if (n.submenu && wanted(names, "children-display"))
    g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&b);
}

GVariant* layout_of(const Layout& l, int id, int depth, GVariant* names) {
  const Node& n = l.nodes.at(id);
  GVariantBuilder kids;
  g_variant_builder_init(&kids, G_VARIANT_TYPE("av"));
  if (depth != 0)
    for (int c : n.children) g_variant_builder_add(&kids, "v", layout_of(l, c, depth < 0 ? -1 : depth - 1, names));
  return g_variant_new("(i@a{sv}av)", id, props_of(n, names), &kids);
}

}  // namespace

struct SniTray::Impl {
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

  static void sni_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* inv, gpointer self_) {
    auto* self = static_cast<Impl*>(self_);
    g_dbus_method_invocation_return_value(inv, nullptr);
    if (!self->hooks.on_icon) return;
    TrayIconEvent e;
    if (g_strcmp0(method, "Activate") == 0) {
      e = {TrayIconEvent::Kind::Click, MouseButton::Left, ButtonState::Released};
    } else if (g_strcmp0(method, "SecondaryActivate") == 0) {
      e = {TrayIconEvent::Kind::Click, MouseButton::Middle, ButtonState::Released};
    } else if (g_strcmp0(method, "ContextMenu") == 0) {
      e = {TrayIconEvent::Kind::Click, MouseButton::Right, ButtonState::Released};
    } else {
      return;
    }
    self->hooks.on_icon(e);
  }

  static GVariant* sni_prop(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop, GError**,
                            gpointer self_) {
    auto* self = static_cast<Impl*>(self_);
    const std::string p = prop;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->id.c_str());
    if (p == "Title") return g_variant_new_string(self->tooltip.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName") return g_variant_new_string("");
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path("/MenuBar");
    if (p == "IconPixmap") return self->pixmaps();
    if (p == "ToolTip") {
      GVariantBuilder none;
      g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
      return g_variant_new("(sa(iiay)ss)", "", &none, self->tooltip.c_str(), "");
    }
    return nullptr;
  }

  GVariant* pixmaps() const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    if (!argb.empty()) {
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&b, "(ii@ay)", w, h, bytes);
    }
    return g_variant_builder_end(&b);
  }

  static void menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* inv, gpointer self_) {
    auto* self = static_cast<Impl*>(self_);
    const std::string m = method;
    if (m == "GetLayout") {
      gint32 parent, depth;
      GVariant* names = nullptr;
      g_variant_get(params, "(ii@as)", &parent, &depth, &names);
      if (!self->layout.nodes.count(parent)) {
        g_variant_unref(names);
        g_dbus_method_invocation_return_dbus_error(inv, "com.canonical.dbusmenu.Error", "No such menu item");
        return;
      }
      GVariant* l = layout_of(self->layout, parent, depth, names);
      g_variant_unref(names);
      g_dbus_method_invocation_return_value(inv, g_variant_new("(u@(ia{sv}av))", self->revision, l));
    } else if (m == "GetGroupProperties") {
      GVariant *ids = nullptr, *names = nullptr;
      g_variant_get(params, "(@ai@as)", &ids, &names);
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
      GVariantIter it;
      gint32 id;
      g_variant_iter_init(&it, ids);
      const bool all = g_variant_n_children(ids) == 0;
      if (all) {
        for (const auto& [nid, n] : self->layout.nodes) g_variant_builder_add(&b, "(i@a{sv})", nid, props_of(n, names));
      } else {
        while (g_variant_iter_next(&it, "i", &id)) {
          auto f = self->layout.nodes.find(id);
          if (f != self->layout.nodes.end()) g_variant_builder_add(&b, "(i@a{sv})", id, props_of(f->second, names));
        }
      }
      g_variant_unref(ids);
      g_variant_unref(names);
      g_dbus_method_invocation_return_value(inv, g_variant_new("(a(ia{sv}))", &b));
    } else if (m == "GetProperty") {
      gint32 id;
      const gchar* name;
      g_variant_get(params, "(i&s)", &id, &name);
      auto f = self->layout.nodes.find(id);
      GVariant* v = nullptr;
      if (f != self->layout.nodes.end()) {
        GVariant* props = props_of(f->second, nullptr);
        v = g_variant_lookup_value(props, name, nullptr);
        g_variant_unref(g_variant_ref_sink(props));
      }
      if (!v) {
        g_dbus_method_invocation_return_dbus_error(inv, "com.canonical.dbusmenu.Error", "No such property");
        return;
      }
      g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", v));
    } else if (m == "Event") {
      gint32 id;
      const gchar* event;
      GVariant* data = nullptr;
      guint32 ts;
      g_variant_get(params, "(i&svu)", &id, &event, &data, &ts);
      if (data) g_variant_unref(data);
      std::string chosen;
      auto f = self->layout.nodes.find(id);
      if (g_strcmp0(event, "clicked") == 0 && f != self->layout.nodes.end() && f->second.enabled &&
          !f->second.separator && !f->second.submenu && id != 0)
        chosen = f->second.item_id;
      g_dbus_method_invocation_return_value(inv, nullptr);
      if (!chosen.empty() && self->hooks.on_menu) self->hooks.on_menu(chosen);
    } else if (m == "EventGroup") {
      GVariantIter* it = nullptr;
      g_variant_get(params, "(a(isvu))", &it);
      std::vector<std::string> chosen;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gint32 id;
      const gchar* event;
      GVariant* data;
      guint32 ts;
      while (g_variant_iter_loop(it, "(i&svu)", &id, &event, &data, &ts)) {
        auto f = self->layout.nodes.find(id);
        if (f == self->layout.nodes.end()) {
          g_variant_builder_add(&errors, "i", id);
          continue;
        }
        if (g_strcmp0(event, "clicked") == 0 && f->second.enabled && !f->second.separator && !f->second.submenu &&
            id != 0)
          chosen.push_back(f->second.item_id);
      }
      g_variant_iter_free(it);
      g_dbus_method_invocation_return_value(inv, g_variant_new("(ai)", &errors));
      for (const auto& c : chosen)
        if (self->hooks.on_menu) self->hooks.on_menu(c);
    } else if (m == "AboutToShow") {
      g_dbus_method_invocation_return_value(inv, g_variant_new("(b)", FALSE));
    } else if (m == "AboutToShowGroup") {
      GVariantBuilder a, b;
      g_variant_builder_init(&a, G_VARIANT_TYPE("ai"));
      g_variant_builder_init(&b, G_VARIANT_TYPE("ai"));
      g_dbus_method_invocation_return_value(inv, g_variant_new("(aiai)", &a, &b));
    } else {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method");
    }
  }

  static GVariant* menu_prop(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop, GError**,
                             gpointer) {
    const std::string p = prop;
    if (p == "Version") return g_variant_new_uint32(3);
    if (p == "TextDirection") return g_variant_new_string("ltr");
    if (p == "Status") return g_variant_new_string("normal");
    if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  void register_with_watcher() {
    if (!bus) return;
    g_dbus_connection_call(
        bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        5000, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer) {
          GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
          if (v) g_variant_unref(v);  // no tray host: the item stays unseen
        },
        nullptr);
  }

  ~Impl() {
    if (watch_id) g_bus_unwatch_name(watch_id);
    if (name_id) g_bus_unown_name(name_id);
    if (bus) {
      if (sni_reg) g_dbus_connection_unregister_object(bus, sni_reg);
      if (menu_reg) g_dbus_connection_unregister_object(bus, menu_reg);
      g_object_unref(bus);
    }
  }
};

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
