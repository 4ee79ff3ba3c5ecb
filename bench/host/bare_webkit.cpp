// The reference of the host benchmarks (bench/host/startup.sh, memory.sh): a bare GTK window holding one
// WebKitWebView with WebKit's default settings, showing a small page. The page is loaded the way the host loads
// its own, from memory through a URI scheme handler of the program, and the benchmarks set the same painting mode
// as the host uses on the machine (CPU painting when there is no graphics processor).
// Its view is as large as the page area of the host's main window (1440 × 900 below the menu bar): what
// WebKit keeps for drawing a view grows with its size, and that part is not the workspace's to answer for.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bare window</title></head>"
    "<body style=\"font-family:sans-serif\"><h1>Bare window</h1>"
    "<p>A small page for the start-up and memory references.</p></body></html>";

void serve(WebKitURISchemeRequest* req, gpointer) {
  GInputStream* s = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(req, s, static_cast<gint64>(std::strlen(kPage)), "text/html");
  g_object_unref(s);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bare", serve, nullptr, nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
