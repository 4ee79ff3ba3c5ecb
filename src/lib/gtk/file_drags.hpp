#pragma once
// File drags over a window, reported to its page as window:drag-enter / -over / -drop / -leave with absolute
// paths and the pointer position.
#include "core/ports.hpp"
#include "shell_window.hpp"

namespace zorva::gtk {

class FileDrags {
 public:
  explicit FileDrags(EventSink& events) : events_(events) {}
  // Connects the drag signals of the window's web view.
  void connect(Win* w);
  // The window is going away: nothing pending may fire for it.
  static void forget(Win& w);

 private:
  void on_motion(Win& w, int x, int y);
  void on_leave(Win& w);
  void on_drop(Win& w, int x, int y);
  void on_data(Win& w, GtkSelectionData* sel);
  EventSink& events_;
};

}  // namespace zorva::gtk
