#pragma once
// One window of the shell (a GTK window with one web view) and the state the shell's parts keep on it; making one,
// and its menu bar, which adds its height to the window's so that the page area keeps its configured size.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/app_context.h"
#include "core/menu/menu_items.h"
#include "core/ports.h"
#include "core/window_state.h"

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

// Connects a signal of `instance` to the member `Handler` of `owner`, called with the window and the signal's
// arguments after the instance (`Args`); it answers what the signal wants.
template <auto Handler, class... Args, class Owner>
void on_win_signal(gpointer instance, const char* signal, Owner* owner, Win* w) {
  using Answer = std::invoke_result_t<decltype(Handler), Owner*, Win&, Args...>;
  connect_win(instance, signal, G_CALLBACK(+[](gpointer, Args... args, gpointer data) -> Answer {
                auto* p = static_cast<WinRef<Owner>*>(data);
                return (p->first->*Handler)(*p->second, args...);
              }),
              owner, w);
}

// A new application window as `restored` says (title, sizes, place, decoration, full screen), with the icon, a
// fresh token and the view `make_view` gives it; size_from_state: the size is a saved one (it counts the menu bar).
// Neither shown nor loaded yet.
std::unique_ptr<Win> new_app_window(GtkApplication* app, const RestoredWindow& restored, bool size_from_state,
                                    const WindowIcon& icon, const std::function<WebKitWebView*(const Win&)>& make_view);

// Puts the menu bar of `menu` on the window, in place of the one it had; an empty menu changes nothing. `on_item`
// gets the host's own items; the predefined ones act on this window.
void attach_menu_bar(Win& w, const MenuSpec& menu, const std::function<void(const std::string& id)>& on_item);

}  // namespace zorva::gtk
