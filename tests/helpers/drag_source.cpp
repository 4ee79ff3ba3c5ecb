// Usage: zorva_drag_source <file>...
// A small window at the screen's top-left corner whose whole area drags the given files as a text/uri-list,
// as a file manager would. Used to drop real files onto the host's window.
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_uris;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; ++i) {
    GFile* f = g_file_new_for_commandline_arg(argv[i]);
    char* uri = g_file_get_uri(f);
    g_uris.emplace_back(uri);
    g_free(uri);
    g_object_unref(f);
  }
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "zorva drag source");
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 120);
  gtk_window_move(GTK_WINDOW(win), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
                     std::vector<char*> uris;
                     for (auto& u : g_uris) uris.push_back(u.data());
                     uris.push_back(nullptr);
                     gtk_selection_data_set_uris(data, uris.data());
                   }),
                   nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
