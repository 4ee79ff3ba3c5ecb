#include "window_state_keeper.h"

namespace zorva::gtk {

WindowStateKeeper::~WindowStateKeeper() {
  if (save_source_) g_source_remove(save_source_);
}

std::string WindowStateKeeper::path() const {
  return user_dir(g_get_user_config_dir(), identifier_, std::string(kWindowStateFile).c_str());
}

void WindowStateKeeper::load() {
  if (!enabled_) return;  // test sessions start from the configuration
  gchar* text = nullptr;
  gsize len = 0;
  if (g_file_get_contents(path().c_str(), &text, &len, nullptr)) {
    saved_ = parse_window_states(std::string_view(text, len));
    g_free(text);
  }
}

const WindowState* WindowStateKeeper::saved(std::string_view label) const {
  auto it = saved_.find(label);
  return it == saved_.end() ? nullptr : &it->second;
}

void WindowStateKeeper::geometry_changed(Win& w) {
  GtkWindow* win = GTK_WINDOW(w.window);
  if (gtk_widget_get_visible(w.window) && !gtk_window_is_maximized(win) && !w.fullscreen) {
    gtk_window_get_size(win, &w.width, &w.height);
    gtk_window_get_position(win, &w.x, &w.y);
    w.positioned = true;
  }
  if (save_source_) g_source_remove(save_source_);
  save_source_ = g_timeout_add(
      500,
      +[](gpointer self) -> gboolean {
        auto* s = static_cast<WindowStateKeeper*>(self);
        s->save_source_ = 0;
        s->save();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowStateKeeper::save() {
  if (!enabled_ || windows_.empty()) return;
  WindowStates states;
  for (const auto& [label, w] : windows_) {
    if (!w->positioned) {
      auto old = saved_.find(label);
      if (old != saved_.end()) states[label] = old->second;
      continue;
    }
    WindowState s;
    s.x = w->x;
    s.y = w->y;
    s.width = w->width;
    s.height = w->height;
    s.maximized = gtk_window_is_maximized(GTK_WINDOW(w->window));
    s.visible = gtk_widget_get_visible(w->window);
    s.decorated = gtk_window_get_decorated(GTK_WINDOW(w->window));
    s.fullscreen = w->fullscreen;
    states[label] = s;
  }
  std::string file = path();
  char* dir = g_path_get_dirname(file.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  std::string text = serialize_window_states(states);
  GError* err = nullptr;
  if (!g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), &err)) {
    console_.err(std::string("[ZorvaSQL] Could not save the window state: ") + err->message);
    log_.write("ERROR", std::string("could not save the window state: ") + err->message);
    g_error_free(err);
  }
}

}  // namespace zorva::gtk
