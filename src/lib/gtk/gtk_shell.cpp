#include "gtk_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include <unistd.h>

#include "app_log.hpp"
#include "app_origin.hpp"
#include "core/commands/host_command_bodies.hpp"
#include "core/lifetime.hpp"
#include "core/window_state.hpp"
#include "file_drags.hpp"
#include "gtk/desktop_bus.hpp"
#include "gtk/desktop_ui.hpp"
#include "page_bridge.hpp"
#include "page_shim.hpp"
#include "posix/posix_ports.hpp"
#include "shell_window.hpp"
#include "task_runners.hpp"
#include "tray_port.hpp"
#include "window_queries.hpp"
#include "window_state_keeper.hpp"
#include "x11_shortcuts.hpp"

// The shell composes the GTK parts: it owns the application object and the windows (the window port), carries
// host events to the windows that listen, and hands the other ports (tray, shortcut, recent documents, UI thread,
// workers), the origin, the page bridge, file drags and window states to the parts that implement them.
namespace zorva::gtk {

namespace {

std::string random_token() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t.push_back(hex[rd() % 16]);
  return t;
}

// Pages → host calls, host events → pages, the window port, the menu port and the application's life.
class Shell final : public WindowPort, public EventSink, public AppControl, public MenuPort {
 public:
  Shell(ApplicationContext ctx, BackendLauncher& launcher, Console& console, ShellOptions opts)
      : ctx_(std::move(ctx)),
        launcher_(launcher),
        console_(console),
        opts_(std::move(opts)),
        log_(ctx_.settings.identifier, ctx_.package.name),
        pool_(3),
        origin_(ctx_.assets, page_content_security_policy(launcher_.endpoint().port), opts_.dev_url),
        states_(ctx_.settings.identifier, !opts_.automation, windows_, console_, log_),
        drags_(*this),
        tray_(ctx_.default_window_icon, *this, *this, *this),
        services_{ctx_, *this, *this, tray_, *this, ui_, recent_, console_} {
    commands_ = opts_.make_commands ? opts_.make_commands(services_) : std::make_unique<HostCommands>();
    TaskRunner* runner = &pool_;
    if (const char* d = g_getenv("ZORVA_TEST_ASYNC_DELAY_MS"); d && opts_.automation) {
      delayed_ = std::make_unique<DelayedRunner>(pool_, std::chrono::milliseconds(std::atol(d)));
      runner = delayed_.get();
    }
    dispatcher_ = std::make_unique<CommandDispatcher>(*commands_, *runner, ui_);
    plugins_ = std::make_unique<PluginCommands>(
        AppIdentity{ctx_.package.name, ctx_.package.version.to_string(), ctx_.settings.identifier}, *this, *this, hub_);
    router_ = std::make_unique<BridgeRouter>(ctx_.permissions, *dispatcher_, *plugins_);
    bridge_ = std::make_unique<PageBridge>(
        *router_, [this](std::string_view label) { return find(label); },
        [this](WebKitWebView* view) { return origin_.is_local_page(view); });
  }

  int run(int argc, char** argv) {
    g_set_prgname(ctx_.settings.identifier.c_str());
    g_set_application_name("ZorvaSQL Studio");
    // Without a display the shell cannot start; the service this process started must not outlive it.
    if (!gtk_init_check(nullptr, nullptr)) {
      console_.err("[ZorvaSQL] Cannot open the display; ZorvaSQL Studio needs a graphical session.");
      handle_run_event(RunEvent::Exit, launcher_);
      return 1;
    }
    auto flags =
        static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                       (opts_.automation && !opts_.single_instance ? G_APPLICATION_NON_UNIQUE : 0));
    app_ = gtk_application_new(opts_.app_id.c_str(), flags);
    g_signal_connect(app_, "startup",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Shell*>(self)->on_startup(); }), this);
    g_signal_connect(app_, "command-line",
                     G_CALLBACK(+[](GApplication*, GApplicationCommandLine* cl, gpointer self) -> int {
                       return static_cast<Shell*>(self)->on_command_line(cl);
                     }),
                     this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                       auto* s = static_cast<Shell*>(self);
                       s->log_.write("INFO", "exit");
                       handle_run_event(RunEvent::Exit, s->launcher_);
                     }),
                     this);
    // A logout or kill ends the program the way Quit does, so the service it started is stopped too.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      g_unix_signal_add(
          sig,
          +[](gpointer self) -> gboolean {
            static_cast<Shell*>(self)->exit(0);
            return G_SOURCE_CONTINUE;
          },
          this);
    // A stop signal that came during start-up ends the program as soon as its loop runs.
    if (opts_.stop_requested)
      g_idle_add(
          +[](gpointer self) -> gboolean {
            auto* s = static_cast<Shell*>(self);
            if (s->opts_.stop_requested()) s->exit(0);
            return G_SOURCE_REMOVE;
          },
          this);
    // Resolved now: once an update has replaced the program file, the link names a deleted file.
    gchar* self_exe = g_file_read_link("/proc/self/exe", nullptr);
    int status = g_application_run(G_APPLICATION(app_), argc, argv);
    g_object_unref(app_);
    if (restart_ && self_exe) {
      // After an installed update: the service was stopped by the exit handling; start the new program.
      std::vector<char*> args(argv, argv + argc);
      args.push_back(nullptr);
      execv(self_exe, args.data());
      HostCommandBodies::restart_failed(std::string(g_strerror(errno)));
    }
    g_free(self_exe);
    return exit_code_ >= 0 ? exit_code_ : status;
  }

  // ---- WindowPort ----
  bool exists(std::string_view label) override { return find(label) != nullptr; }
  Result<bool> is_visible(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    return static_cast<bool>(gtk_widget_get_visible(w->window));
  }
  Result<void> show(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    gtk_widget_show(w->window);
    return {};
  }
  Result<void> hide(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    gtk_widget_hide(w->window);
    return {};
  }
  Result<void> unminimize(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    gtk_window_deiconify(GTK_WINDOW(w->window));
    return {};
  }
  Result<void> focus(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    gtk_window_present_with_time(GTK_WINDOW(w->window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
    return {};
  }
  Result<void> create(const WindowSpec& spec) override {
    if (find(spec.label)) return fail("a window with label `" + spec.label + "` already exists");
    create_window(spec);
    return {};
  }
  Result<bool> is_maximized(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(w->window)));
  }
  Result<void> toggle_maximize(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    if (gtk_window_is_maximized(GTK_WINDOW(w->window)))
      gtk_window_unmaximize(GTK_WINDOW(w->window));
    else
      gtk_window_maximize(GTK_WINDOW(w->window));
    return {};
  }
  Result<void> toggle_devtools(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
    if (webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    return {};
  }
  Result<void> set_progress(std::string_view label, TaskbarState state, std::optional<std::uint8_t> value) override {
    if (!find(label)) return fail("window not found");
    // One launcher entry per application: the main window's progress is the application's.
    if (auto err = LauncherEntry().set_progress(state, value)) return fail(*err);
    return {};
  }

  Result<Json> query(std::string_view label, std::string_view what) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    return query_window(*w, what);
  }

  // ---- EventSink ----
  // Safe from any thread: a call from a worker is carried over to the UI thread.
  void emit_all(std::string_view event, const Json& payload) override {
    if (!MainContextDispatcher::on_ui_thread()) {
      ui_.post([this, e = std::string(event), payload] { emit_all(e, payload); });
      return;
    }
    for (const auto& label : hub_.targets(event)) deliver(label, event, payload);
  }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    if (!MainContextDispatcher::on_ui_thread()) {
      ui_.post([this, l = std::string(label), e = std::string(event), payload] { emit_to(l, e, payload); });
      return;
    }
    if (hub_.listens(label, event)) deliver(std::string(label), event, payload);
  }

  // ---- AppControl ----
  void exit(int code) override {
    states_.save();
    if (exit_code_ < 0) exit_code_ = code;
    if (app_) g_application_quit(G_APPLICATION(app_));
  }
  void restart() override {
    restart_ = true;
    exit(0);
  }

  // ---- MenuPort ----
  Result<void> set_app_menu(const MenuSpec& menu) override {
    app_menu_ = menu;
    for (auto& [label, w] : windows_) attach_menubar(*w);
    return {};
  }

 private:
  Win* find(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  GdkPixbuf* icon_pixbuf() {
    const auto& icon = ctx_.default_window_icon;
    GdkPixbuf* wrap = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                               icon.width * 4, nullptr, nullptr);
    GdkPixbuf* copy = gdk_pixbuf_copy(wrap);
    g_object_unref(wrap);
    return copy;
  }

  void deliver(const std::string& label, std::string_view event, const Json& payload) {
    if (Win* w = find(label)) PageBridge::deliver(*w, event, payload);
  }

  // ---- start-up ----
  void on_startup() {
    g_application_hold(G_APPLICATION(app_));  // the program lives on with every window hidden
    log_.write("INFO", ctx_.settings.product_name + " " + ctx_.settings.version + " started");
    if (!opts_.automation && !g_application_get_dbus_connection(G_APPLICATION(app_)))
      console_.err("[ZorvaSQL] Warning: no session bus; a second start will open a second instance");
    build_web_context();
    states_.load();
    for (const auto& wc : ctx_.settings.windows) {
      WindowSpec spec{wc.label,     wc.title,  wc.url,    {wc.width, wc.height}, {wc.min_width, wc.min_height},
                      wc.maximized, wc.center, wc.visible};
      create_window(spec);
    }
    SetupPorts ports{*this, recent_, tray_, shortcuts_, *this, console_, [this] {
                       if (Win* w = find(kMainWindow)) w->close_hides = true;
                     }};
    auto r = setup_app(ports, opts_.startup_sql_path);
    if (!r) {
      console_.err("[ZorvaSQL] error while setting up the application: " + r.error());
      log_.write("ERROR", "set-up failed: " + r.error());
      exit_code_ = 1;
      g_application_quit(G_APPLICATION(app_));
    }
  }

  int on_command_line(GApplicationCommandLine* cl) {
    if (!g_application_command_line_get_is_remote(cl)) return 0;
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(cl, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const char* cwd = g_application_command_line_get_cwd(cl);
    handle_second_instance(args, cwd ? cwd : "", *this, recent_, *this);
    return 0;
  }

  void build_web_context() {
    WebKitWebsiteDataManager* dm;
    if (opts_.automation) {
      dm = webkit_website_data_manager_new_ephemeral();
    } else {
      std::string data = user_dir(g_get_user_data_dir(), ctx_.settings.identifier, "webkit");
      std::string cache = user_dir(g_get_user_cache_dir(), ctx_.settings.identifier, "webkit");
      dm = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
    }
    web_ = webkit_web_context_new_with_website_data_manager(dm);
    g_object_unref(dm);
    origin_.register_on(web_);
    if (opts_.automation) {
      webkit_web_context_set_automation_allowed(web_, TRUE);
      g_signal_connect(web_, "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         auto* info = webkit_application_info_new();
                         webkit_application_info_set_name(info, "zorvasql-studio");
                         webkit_application_info_set_version(info, 1, 0, 7);
                         webkit_automation_session_set_application_info(session, info);
                         webkit_application_info_unref(info);
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                            Win* w = static_cast<Shell*>(self)->find(kMainWindow);
                                            return w ? w->view : nullptr;
                                          }),
                                          self);
                       }),
                       this);
    }
  }

  void create_window(const WindowSpec& configured) {
    const WindowState* saved = states_.saved(configured.label);
    RestoredWindow restored = apply_window_state(configured, saved);
    const WindowSpec& spec = restored.spec;
    auto w = std::make_unique<Win>();
    w->label = spec.label;
    w->token = random_token();
    w->window = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(w->window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), spec.inner.width, spec.inner.height);
    w->inner = spec.inner;
    w->min_inner = spec.min_inner;
    w->size_from_state = saved != nullptr;
    GdkGeometry hints{};
    hints.min_width = spec.min_inner.width;
    hints.min_height = spec.min_inner.height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (spec.centered) gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_CENTER);
    if (restored.x && restored.y) gtk_window_move(GTK_WINDOW(w->window), *restored.x, *restored.y);
    if (!restored.decorated) gtk_window_set_decorated(GTK_WINDOW(w->window), FALSE);
    if (restored.fullscreen) gtk_window_fullscreen(GTK_WINDOW(w->window));
    GdkPixbuf* icon = icon_pixbuf();
    gtk_window_set_icon(GTK_WINDOW(w->window), icon);
    g_object_unref(icon);

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    const ServiceLink service = launcher_.service_link();
    WebKitUserScript* script = webkit_user_script_new(
        page_shim(w->label, w->token, service.token, service.error).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    bool automated = opts_.automation && spec.label == kMainWindow;
    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_, "user-content-manager", ucm,
                                           "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    g_object_unref(ucm);
    WebKitSettings* settings = webkit_web_view_get_settings(w->view);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    if (g_getenv("ZORVA_PAGE_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    Win* raw = w.get();
    bridge_->connect(ucm, raw);
    g_signal_connect_data(
        w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
          auto* pair = static_cast<WinRef<Shell>*>(data);
          if (ev == WEBKIT_LOAD_COMMITTED) pair->first->new_page(*pair->second);
        }),
        new WinRef<Shell>(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef<Shell>*>(d); },
        GConnectFlags(0));
    g_signal_connect_data(
        w->view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
          auto* pair = static_cast<WinRef<Shell>*>(data);
          pair->first->new_page(*pair->second);
        }),
        new WinRef<Shell>(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef<Shell>*>(d); },
        GConnectFlags(0));
    g_signal_connect(
        w->view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                       gpointer self) -> gboolean { return static_cast<Shell*>(self)->origin_.decide(d, type); }),
        this);
    g_signal_connect_data(
        w->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
          auto* pair = static_cast<WinRef<Shell>*>(data);
          pair->first->on_view_close(*pair->second);
        }),
        new WinRef<Shell>(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef<Shell>*>(d); },
        GConnectFlags(0));
    g_signal_connect_data(
        w->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
          auto* pair = static_cast<WinRef<Shell>*>(data);
          return pair->first->on_delete(*pair->second);
        }),
        new WinRef<Shell>(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef<Shell>*>(d); },
        GConnectFlags(0));
    g_signal_connect_data(
        w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
          auto* pair = static_cast<WinRef<Shell>*>(data);
          pair->first->on_destroy(*pair->second);
        }),
        new WinRef<Shell>(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef<Shell>*>(d); },
        GConnectFlags(0));

    g_signal_connect_data(
        w->window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer data) -> gboolean {
          auto* pair = static_cast<WinRef<Shell>*>(data);
          pair->first->states_.geometry_changed(*pair->second);
          return FALSE;
        }),
        new WinRef<Shell>(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef<Shell>*>(d); },
        GConnectFlags(0));
    g_signal_connect_data(
        w->window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
          auto* pair = static_cast<WinRef<Shell>*>(data);
          pair->second->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
          pair->first->states_.geometry_changed(*pair->second);
          return FALSE;
        }),
        new WinRef<Shell>(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef<Shell>*>(d); },
        GConnectFlags(0));
    drags_.connect(raw);

    w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w->window), w->box);
    gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
    attach_menubar(*w);
    webkit_web_view_load_uri(w->view, origin_.page_uri(spec.url).c_str());
    if (spec.maximized) gtk_window_maximize(GTK_WINDOW(w->window));
    windows_[spec.label] = std::move(w);
    gtk_widget_show_all(raw->box);
    if (spec.visible) gtk_widget_show(raw->window);
  }

  // ---- a window's page and life ----
  void new_page(Win& w) {
    ++w.generation;
    hub_.forget_window(w.label);
  }

  gboolean on_delete(Win& w) {
    if (w.close_hides) return handle_main_window_event(WindowEventKind::CloseRequested, *this) ? TRUE : FALSE;
    return FALSE;
  }

  void on_view_close(Win& w) {
    // window.close() from a page, or the end of an automation session.
    if (opts_.automation && w.label == kMainWindow)
      exit(0);
    else if (w.label != kMainWindow)
      gtk_widget_destroy(w.window);
  }

  void on_destroy(Win& w) {
    FileDrags::forget(w);
    hub_.forget_window(w.label);
    std::string label = w.label;
    ui_.post([this, label] { windows_.erase(label); });
  }

  void attach_menubar(Win& w) {
    if (app_menu_.items.empty() || !w.box) return;
    if (w.menubar) gtk_widget_destroy(w.menubar);
    Win* win = &w;
    w.menubar = build_menu_bar(
        app_menu_, GTK_WINDOW(w.window),
        {[this](const std::string& id) { handle_menu_event(id, *this, *this); },
         [win](Predefined p) { perform_predefined(p, GTK_WINDOW(win->window), GTK_WIDGET(win->view)); }});
    gtk_box_pack_start(GTK_BOX(w.box), w.menubar, FALSE, FALSE, 0);
    gtk_widget_show_all(w.menubar);
    int bar = 0;
    gtk_widget_get_preferred_height(w.menubar, nullptr, &bar);
    GdkGeometry hints{};
    hints.min_width = w.min_inner.width;
    hints.min_height = w.min_inner.height + bar;
    gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (!w.size_from_state) {  // a saved size already counts the menu bar
      gtk_window_set_default_size(GTK_WINDOW(w.window), w.inner.width, w.inner.height + bar);
      gtk_window_resize(GTK_WINDOW(w.window), w.inner.width, w.inner.height + bar);
    }
  }

  ApplicationContext ctx_;
  BackendLauncher& launcher_;
  Console& console_;
  ShellOptions opts_;
  AppLog log_;
  ThreadPool pool_;
  std::unique_ptr<DelayedRunner> delayed_;
  MainContextDispatcher ui_;
  AppOrigin origin_;
  WindowMap windows_;
  WindowStateKeeper states_;
  FileDrags drags_;
  SniTrayPort tray_;
  X11Shortcuts shortcuts_;
  GtkRecentDocs recent_;
  ShellServices services_;
  std::unique_ptr<HostCommands> commands_;
  std::unique_ptr<CommandDispatcher> dispatcher_;
  std::unique_ptr<PluginCommands> plugins_;
  std::unique_ptr<BridgeRouter> router_;
  std::unique_ptr<PageBridge> bridge_;
  EventHub hub_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_ = nullptr;
  MenuSpec app_menu_;
  bool restart_ = false;
  int exit_code_ = -1;
};

}  // namespace

int run_shell(int argc, char** argv, ApplicationContext context, BackendLauncher& launcher, Console& console,
              ShellOptions options) {
  // Without a graphics processor WebKit would paint its layers through the software OpenGL rasteriser; plain
  // CPU painting is what such a machine does best, and it keeps a fraction of the memory. Set before any
  // thread or web process starts (they inherit it); a value the user set stays.
  if (!posix::has_gpu_render_node()) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  auto* shell = new Shell(std::move(context), launcher, console, std::move(options));
  int code = shell->run(argc, argv);
  // The loop has ended and the started service is stopped. Worker threads may still be inside an
  // asynchronous command (a download, say): end the process here rather than wait for them or tear down
  // what they use.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace zorva::gtk
