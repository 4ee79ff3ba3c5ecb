#include "file_drags.hpp"

#include <string_view>

#include "core/window_state.hpp"

namespace zorva::gtk {
namespace {

Json position_json(int x, int y) {
  Json pos = Json::object();
  pos["x"] = x;
  pos["y"] = y;
  return pos;
}

}  // namespace

void FileDrags::connect(Win* raw) {
  connect_win(raw->view, "drag-motion",
              G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) -> gboolean {
                auto* p = static_cast<WinRef<FileDrags>*>(data);
                p->first->on_motion(*p->second, x, y);
                return FALSE;
              }),
              this, raw);
  connect_win(raw->view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                auto* p = static_cast<WinRef<FileDrags>*>(data);
                p->first->on_leave(*p->second);
              }),
              this, raw);
  connect_win(raw->view, "drag-drop",
              G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) -> gboolean {
                auto* p = static_cast<WinRef<FileDrags>*>(data);
                p->first->on_drop(*p->second, x, y);
                return FALSE;
              }),
              this, raw);
  connect_win(
      raw->view, "drag-data-received",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint, gpointer data) {
        auto* p = static_cast<WinRef<FileDrags>*>(data);
        p->first->on_data(*p->second, sel);
      }),
      this, raw);
}

void FileDrags::forget(Win& w) {
  if (w.drag_leave_source) g_source_remove(w.drag_leave_source);
  w.drag_leave_source = 0;
}

void FileDrags::on_motion(Win& w, int x, int y) {
  w.drag_x = x;
  w.drag_y = y;
  if (w.drag_leave_source) {
    g_source_remove(w.drag_leave_source);
    w.drag_leave_source = 0;
  }
  if (!w.drag_inside) return;  // "enter" goes out once the paths are known
  Json payload = Json::object();
  payload["position"] = position_json(x, y);
  events_.emit_to(w.label, "window:drag-over", payload);
}

void FileDrags::on_leave(Win& w) {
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

void FileDrags::on_drop(Win& w, int x, int y) {
  if (w.drag_leave_source) g_source_remove(w.drag_leave_source);
  w.drag_leave_source = 0;
  w.drag_x = x;
  w.drag_y = y;
  if (w.drag_paths.empty()) {  // the paths arrive with the data the drop asks for
    w.dropping = true;
    return;
  }
  Json payload = Json::object();
  payload["paths"] = w.drag_paths;
  payload["position"] = position_json(x, y);
  events_.emit_to(w.label, "window:drag-drop", payload);
  w.drag_paths.clear();
  w.drag_inside = false;
}

void FileDrags::on_data(Win& w, GtkSelectionData* sel) {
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
