#pragma once
// One window of the shell (a GTK window with one web view) and the state the shell's parts keep on it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ports.hpp"

namespace zorva::gtk {

struct Win {
  std::string label;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  WebKitWebView* view = nullptr;
  std::string token;
  std::uint64_t generation = 0;  // bumped on every committed load; replies of older pages are dropped
  bool close_hides = false;
  int x = 0, y = 0, width = 0, height = 0;  // last geometry while neither maximised nor full screen
  bool positioned = false;
  bool fullscreen = false;
  // File drags over the window: "enter" once the dragged paths are known, "drop" when they are let go.
  bool drag_inside = false;
  bool dropping = false;
  guint drag_leave_source = 0;
  int drag_x = 0, drag_y = 0;
  std::vector<std::string> drag_paths;  // known once the page's view asked for the data
  // The configured sizes are those of the page area; the menu bar's height is added to the window's.
  Size inner, min_inner;
  bool size_from_state = false;
};

using WindowMap = std::map<std::string, std::unique_ptr<Win>, std::less<>>;

// Connects a signal of `instance` to a handler that gets `owner` and the window; the pair lives as long as the
// connection.
template <class Owner>
using WinRef = std::pair<Owner*, Win*>;

template <class Owner>
void connect_win(gpointer instance, const char* signal, GCallback handler, Owner* owner, Win* w) {
  g_signal_connect_data(
      instance, signal, handler, new WinRef<Owner>(owner, w),
      +[](gpointer d, GClosure*) { delete static_cast<WinRef<Owner>*>(d); }, GConnectFlags(0));
}

}  // namespace zorva::gtk
