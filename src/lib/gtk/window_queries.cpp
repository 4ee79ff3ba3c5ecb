#include "window_queries.h"

#include <string>

namespace zorva::gtk {

Result<Json> query_window(const Win& w, std::string_view what) {
  GtkWindow* win = GTK_WINDOW(w.window);
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  auto size = [](int width, int height) {
    Json j = Json::object();
    j["width"] = width;
    j["height"] = height;
    return j;
  };
  auto point = [](int x, int y) {
    Json j = Json::object();
    j["x"] = x;
    j["y"] = y;
    return j;
  };
  GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  if (what == "inner_size") {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
    return size(a.width, a.height);
  }
  if (what == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    return size(width, height);
  }
  if (what == "inner_position" || what == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(win, &x, &y);
    return point(x, y);
  }
  if (what == "scale_factor") return Json(gtk_widget_get_scale_factor(w.window));
  if (what == "title") return Json(std::string(gtk_window_get_title(win) ? gtk_window_get_title(win) : ""));
  if (what == "is_minimized") return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (what == "is_fullscreen") return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (what == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(win)));
  if (what == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(win)));
  if (what == "is_resizable") return Json(static_cast<bool>(gtk_window_get_resizable(win)));
  if (what == "is_maximizable" || what == "is_minimizable" || what == "is_closable" || what == "is_enabled")
    return Json(true);
  if (what == "is_always_on_top") return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (what == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
  }
  return fail("plugin:window|" + std::string(what) + " is not supported on this platform");
}

}  // namespace zorva::gtk
