#include "file_drags.h"

#include <string_view>

#include "core/window_state.h"

namespace zorva::gtk {
namespace {

Json position_json(int x, int y) {
  Json pos = Json::object();
  pos["x"] = x;
  pos["y"] = y;
  return pos;
}

}  // namespace

void FileDrags::connect(Win* w) {
  on_win_signal<&FileDrags::on_motion, GdkDragContext*, gint, gint, guint>(w->view, "drag-motion", this, w);
  on_win_signal<&FileDrags::on_leave, GdkDragContext*, guint>(w->view, "drag-leave", this, w);
  on_win_signal<&FileDrags::on_drop, GdkDragContext*, gint, gint, guint>(w->view, "drag-drop", this, w);
  on_win_signal<&FileDrags::on_data, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint>(
      w->view, "drag-data-received", this, w);
}

void FileDrags::forget(Win& w) {
  if (w.drag_leave_source) g_source_remove(w.drag_leave_source);
  w.drag_leave_source = 0;
}

gboolean FileDrags::on_motion(Win& w, GdkDragContext*, gint x, gint y, guint) {
  w.drag_x = x;
  w.drag_y = y;
  if (w.drag_leave_source) {
    g_source_remove(w.drag_leave_source);
    w.drag_leave_source = 0;
  }
  if (!w.drag_inside) return FALSE;  // "enter" goes out once the paths are known
  Json payload = Json::object();
  payload["position"] = position_json(x, y);
  events_.emit_to(w.label, "window:drag-over", payload);
  return FALSE;
}

void FileDrags::on_leave(Win& w, GdkDragContext*, guint) {
  // GTK sends a leave just before a drop; only a leave that no drop follows is reported.
  if (w.drag_leave_source) g_source_remove(w.drag_leave_source);
  auto* ref = new WinRef<FileDrags>(this, &w);
  w.drag_leave_source = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<WinRef<FileDrags>*>(data);
        Win& win = *p->second;
        win.drag_leave_source = 0;
        if (win.drag_inside && !win.dropping) p->first->events_.emit_to(win.label, "window:drag-leave", Json::object());
        if (!win.dropping) {
          win.drag_inside = false;
          win.drag_paths.clear();
        }
        return G_SOURCE_REMOVE;
      },
      ref, +[](gpointer d) { delete static_cast<WinRef<FileDrags>*>(d); });
}

gboolean FileDrags::on_drop(Win& w, GdkDragContext*, gint x, gint y, guint) {
  if (w.drag_leave_source) g_source_remove(w.drag_leave_source);
  w.drag_leave_source = 0;
  w.drag_x = x;
  w.drag_y = y;
  if (w.drag_paths.empty()) {  // the paths arrive with the data the drop asks for
    w.dropping = true;
    return FALSE;
  }
  Json payload = Json::object();
  payload["paths"] = w.drag_paths;
  payload["position"] = position_json(x, y);
  events_.emit_to(w.label, "window:drag-drop", payload);
  w.drag_paths.clear();
  w.drag_inside = false;
  return FALSE;
}

void FileDrags::on_data(Win& w, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint) {
  const guchar* data = gtk_selection_data_get_data(sel);
  gint len = gtk_selection_data_get_length(sel);
  char* target = gdk_atom_name(gtk_selection_data_get_target(sel));
  bool uri_list = target && std::string_view(target) == "text/uri-list";
  g_free(target);
  if (!uri_list || !data || len <= 0) return;
  auto paths = file_paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(data), len));
  if (paths.empty()) return;
  Json payload = Json::object();
  payload["paths"] = paths;
  payload["position"] = position_json(w.drag_x, w.drag_y);
  if (w.dropping) {
    events_.emit_to(w.label, "window:drag-drop", payload);
    w.dropping = false;
    w.drag_inside = false;
    w.drag_paths.clear();
  } else if (!w.drag_inside) {
    w.drag_inside = true;
    w.drag_paths = paths;
    events_.emit_to(w.label, "window:drag-enter", payload);
  }
}

}  // namespace zorva::gtk
