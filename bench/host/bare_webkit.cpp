// The reference of the memory benchmark: a bare GTK window holding one WebKitWebView with WebKit's default
// settings, showing a small page (or the page at the URI given as its argument). Run by hand through
// bench/host/memory.sh and bench/host/startup.sh.
// Its view is as large as the page area of the host's main window (1440 × 900 below the menu bar): what
// WebKit keeps for drawing a view grows with its size, and that part is not the workspace's to answer for.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  if (argc > 1)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><html><body style=\"font-family:sans-serif\"><h1>Bare window</h1>"
                              "<p>A small page for the memory reference.</p></body></html>",
                              "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
