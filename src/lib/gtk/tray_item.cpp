// The tray icon's StatusNotifierItem object: its fixed properties, the icon as ARGB32 pixmaps, and the
// Activate, SecondaryActivate and ContextMenu calls passed on as left, middle and right clicks.
#include "gtk/tray_sni_parts.h"

namespace zorva {
namespace tray_parts {

const char* const kSniXml =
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

}  // namespace tray_parts

void SniTray::Impl::sni_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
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

GVariant* SniTray::Impl::sni_prop(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop,
                                  GError**, gpointer self_) {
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

GVariant* SniTray::Impl::pixmaps() const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  if (!argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", w, h, bytes);
  }
  return g_variant_builder_end(&b);
}

}  // namespace zorva
