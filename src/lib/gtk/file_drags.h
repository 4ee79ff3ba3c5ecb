#pragma once
// File drags over a window, reported to its page as window:drag-enter / -over / -drop / -leave with absolute
// paths and the pointer position.
#include "core/ports.h"
#include "shell_window.h"

namespace zorva::gtk {

class FileDrags {
 public:
  explicit FileDrags(EventSink& events) : events_(events) {}
  // Connects the drag signals of the window's web view.
  void connect(Win* w);
  // The window is going away: nothing pending may fire for it.
  static void forget(Win& w);

 private:
  // The web view's drag signals, with the arguments GTK passes; motion and drop answer FALSE so that the view's
  // own handling goes on.
  gboolean on_motion(Win& w, GdkDragContext*, gint x, gint y, guint time);
  void on_leave(Win& w, GdkDragContext*, guint time);
  gboolean on_drop(Win& w, GdkDragContext*, gint x, gint y, guint time);
  void on_data(Win& w, GdkDragContext*, gint x, gint y, GtkSelectionData* sel, guint info, guint time);
  EventSink& events_;
};

}  // namespace zorva::gtk
