// The tray icon's menu as a com.canonical.dbusmenu object: the menu's items numbered once per layout,
// their properties as the host asks for them, and a click on an enabled plain item passed on by its id.
#include "gtk/tray_sni_parts.h"

namespace zorva {
namespace tray_parts {

const char* const kMenuXml =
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

}  // namespace tray_parts

namespace {

using tray_parts::Layout;
using tray_parts::Node;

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

Layout tray_parts::layout_from(const MenuSpec& spec) {
  Layout l;
  l.nodes[0] = Node{};
  l.nodes[0].submenu = true;
  int next = 1;
  add_items(l, 0, spec.items, next);
  return l;
}

void SniTray::Impl::menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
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

GVariant* SniTray::Impl::menu_prop(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop,
                                   GError**, gpointer) {
  const std::string p = prop;
  if (p == "Version") return g_variant_new_uint32(3);
  if (p == "TextDirection") return g_variant_new_string("ltr");
  if (p == "Status") return g_variant_new_string("normal");
  if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

}  // namespace zorva
