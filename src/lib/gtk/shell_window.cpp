// A window's sizes are those of its page area: the minimum and (unless saved) the default size grow by the menu
// bar's height once it has one.
#include "shell_window.h"

#include <random>

#include "desktop_ui.h"

namespace zorva::gtk {
namespace {

std::string random_token() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t.push_back(hex[rd() % 16]);
  return t;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  GdkPixbuf* wrap = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                             icon.width * 4, nullptr, nullptr);
  GdkPixbuf* copy = gdk_pixbuf_copy(wrap);
  g_object_unref(wrap);
  gtk_window_set_icon(window, copy);
  g_object_unref(copy);
}

void set_min_size(GtkWindow* window, Size min) {
  GdkGeometry hints{};
  hints.min_width = min.width;
  hints.min_height = min.height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

}  // namespace

std::unique_ptr<Win> new_app_window(GtkApplication* app, const RestoredWindow& restored, bool size_from_state,
                                    const WindowIcon& icon,
                                    const std::function<WebKitWebView*(const Win&)>& make_view) {
  const WindowSpec& spec = restored.spec;
  auto w = std::make_unique<Win>();
  w->label = spec.label;
  w->token = random_token();
  w->window = gtk_application_window_new(app);
  auto* window = GTK_WINDOW(w->window);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.inner.width, spec.inner.height);
  w->inner = spec.inner;
  w->min_inner = spec.min_inner;
  w->size_from_state = size_from_state;
  set_min_size(window, spec.min_inner);
  if (spec.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (restored.x && restored.y) gtk_window_move(window, *restored.x, *restored.y);
  if (!restored.decorated) gtk_window_set_decorated(window, FALSE);
  if (restored.fullscreen) gtk_window_fullscreen(window);
  set_icon(window, icon);
  w->view = make_view(*w);
  w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(w->window), w->box);
  gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  return w;
}

void attach_menu_bar(Win& w, const MenuSpec& menu, const std::function<void(const std::string& id)>& on_item) {
  if (menu.items.empty() || !w.box) return;
  if (w.menubar) gtk_widget_destroy(w.menubar);
  Win* win = &w;
  auto* window = GTK_WINDOW(w.window);
  w.menubar = build_menu_bar(menu, window, {on_item, [win](Predefined p) {
                                              perform_predefined(p, GTK_WINDOW(win->window), GTK_WIDGET(win->view));
                                            }});
  gtk_box_pack_start(GTK_BOX(w.box), w.menubar, FALSE, FALSE, 0);
  gtk_widget_show_all(w.menubar);
  int bar = 0;
  gtk_widget_get_preferred_height(w.menubar, nullptr, &bar);
  set_min_size(window, {w.min_inner.width, w.min_inner.height + bar});
  if (!w.size_from_state) {  // a saved size already counts the menu bar
    gtk_window_set_default_size(window, w.inner.width, w.inner.height + bar);
    gtk_window_resize(window, w.inner.width, w.inner.height + bar);
  }
}

}  // namespace zorva::gtk
