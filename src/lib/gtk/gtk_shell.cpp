#include "gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include <unistd.h>

#include "app_log.h"
#include "app_origin.h"
#include "core/commands/host_command_bodies.h"
#include "core/lifetime.h"
#include "core/window_state.h"
#include "file_drags.h"
#include "gtk/desktop_bus.h"
#include "gtk/desktop_ui.h"
#include "page_bridge.h"
#include "page_views.h"
#include "posix/posix_ports.h"
#include "shell_window.h"
#include "task_runners.h"
#include "tray_port.h"
#include "window_queries.h"
#include "window_state_keeper.h"
#include "x11_shortcuts.h"

// The shell composes the GTK parts: it owns the application object and the windows (the window port), carries
// host events to the windows that listen, and hands the other ports (tray, shortcut, recent documents, UI thread,
// workers), the origin, the web views, the making of windows and menu bars, the page bridge, file drags and window
// states to the parts that implement them.
namespace zorva::gtk {

namespace {

constexpr std::string_view kOpenSqlFileEvent = "zorva:open-sql-file";
constexpr guint kHeldFileDelayMs = 500;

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
        views_(origin_, opts_.automation,
               [this]() -> WebKitWebView* {
                 Win* w = find(kMainWindow);
                 return w ? w->view : nullptr;
               }),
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
      wait_for_service();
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
    wait_for_service();  // a second instance hands its arguments over and ends without a window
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
    return ask<bool>(label, [](Win& w) { return static_cast<bool>(gtk_widget_get_visible(w.window)); });
  }
  Result<void> show(std::string_view label) override {
    return act(label, [](Win& w) { gtk_widget_show(w.window); });
  }
  Result<void> hide(std::string_view label) override {
    return act(label, [](Win& w) { gtk_widget_hide(w.window); });
  }
  Result<void> unminimize(std::string_view label) override {
    return act(label, [](Win& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
  }
  Result<void> focus(std::string_view label) override {
    return act(label, [](Win& w) {
      gtk_window_present_with_time(GTK_WINDOW(w.window), GDK_CURRENT_TIME);
      gtk_widget_grab_focus(GTK_WIDGET(w.view));
    });
  }
  Result<void> create(const WindowSpec& spec) override {
    if (find(spec.label)) return fail("a window with label `" + spec.label + "` already exists");
    create_window(spec);
    return {};
  }
  Result<bool> is_maximized(std::string_view label) override {
    return ask<bool>(label, [](Win& w) { return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(w.window))); });
  }
  Result<void> toggle_maximize(std::string_view label) override {
    return act(label, [](Win& w) {
      if (gtk_window_is_maximized(GTK_WINDOW(w.window)))
        gtk_window_unmaximize(GTK_WINDOW(w.window));
      else
        gtk_window_maximize(GTK_WINDOW(w.window));
    });
  }
  Result<void> toggle_devtools(std::string_view label) override {
    return act(label, [](Win& w) {
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view);
      if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
    });
  }
  Result<void> set_progress(std::string_view label, TaskbarState state, std::optional<std::uint8_t> value) override {
    return ask<void>(label, [&](Win&) -> Result<void> {
      // One launcher entry per application: the main window's progress is the application's.
      if (auto err = LauncherEntry().set_progress(state, value)) return fail(*err);
      return {};
    });
  }

  Result<Json> query(std::string_view label, std::string_view what) override {
    return ask<Json>(label, [&](Win& w) { return query_window(w, what); });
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

  void listening(std::string_view label, std::string_view event) override {
    if (label != kMainWindow || event != kOpenSqlFileEvent || held_files_.empty()) return;
    // A while after the answer to the page's listen call: the page puts its listener in place when that answer
    // has come through, which can be after a script sent now would run.
    g_timeout_add(
        kHeldFileDelayMs,
        +[](gpointer self) -> gboolean {
          auto* s = static_cast<Shell*>(self);
          auto files = std::move(s->held_files_);
          s->held_files_.clear();
          for (const auto& payload : files) s->emit_to(kMainWindow, kOpenSqlFileEvent, payload);
          return G_SOURCE_REMOVE;
        },
        this);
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
    for (auto& [label, w] : windows_) attach_menu(*w);
    return {};
  }

 private:
  Win* find(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  // The window with this label answers `ask` (a Result<T> or what makes one); a label without a window fails.
  template <class T, class Ask>
  Result<T> ask(std::string_view label, Ask ask) {
    Win* w = find(label);
    if (!w) return fail("window not found");
    return ask(*w);
  }
  // The window with this label does `act`; a label without a window fails.
  template <class Act>
  Result<void> act(std::string_view label, Act act) {
    return ask<void>(label, [&](Win& w) {
      act(w);
      return Result<void>();
    });
  }

  void deliver(const std::string& label, std::string_view event, const Json& payload) {
    if (Win* w = find(label)) PageBridge::deliver(*w, event, payload);
  }

  // ---- start-up ----
  // Waits for the service check that ran beside the start-up (once), then lets a logout or kill end the program
  // the way Quit does, so the service it started is stopped too. Until then a stop signal is only noted, which
  // ends the service's readiness wait early.
  void wait_for_service() {
    if (service_settled_) return;
    service_settled_ = true;
    if (opts_.wait_for_service) opts_.wait_for_service();
  }
  void end_on_stop_signals() {
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      g_unix_signal_add(
          sig,
          +[](gpointer self) -> gboolean {
            static_cast<Shell*>(self)->exit(0);
            return G_SOURCE_CONTINUE;
          },
          this);
  }

  void on_startup() {
    g_application_hold(G_APPLICATION(app_));  // the program lives on with every window hidden
    if (opts_.start_service) opts_.start_service();
    // The web context (the slowest part of this) is made, and the main window's web process started, while the
    // service check may still run.
    views_.start(ctx_.settings.identifier);
    views_.prewarm();
    states_.load();
    wait_for_service();
    end_on_stop_signals();
    if (opts_.stop_requested && opts_.stop_requested()) {  // a stop signal came during start-up: no window,
      exit_code_ = 0;                                      // and the saved window states stay as they are
      g_application_quit(G_APPLICATION(app_));
      return;
    }
    log_.write("INFO", ctx_.settings.product_name + " " + ctx_.settings.version + " started");
    if (!opts_.automation && !g_application_get_dbus_connection(G_APPLICATION(app_)))
      console_.err("[ZorvaSQL] Warning: no session bus; a second start will open a second instance");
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
    // A file handed over before the main window's page listens for opened files (a second launch at the same
    // moment as this one's) waits for its listener instead of being lost.
    struct HoldUntilListened final : EventSink {
      Shell& shell;
      explicit HoldUntilListened(Shell& s) : shell(s) {}
      void emit_all(std::string_view event, const Json& payload) override {
        if (event == kOpenSqlFileEvent && !shell.hub_.listens(kMainWindow, event))
          shell.held_files_.push_back(payload);
        else
          shell.emit_all(event, payload);
      }
      void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
        shell.emit_to(label, event, payload);
      }
    } events(*this);
    handle_second_instance(args, cwd ? cwd : "", *this, recent_, events);
    return 0;
  }

  void create_window(const WindowSpec& configured) {
    const WindowState* saved = states_.saved(configured.label);
    RestoredWindow restored = apply_window_state(configured, saved);
    const WindowSpec& spec = restored.spec;
    auto w = new_app_window(app_, restored, saved != nullptr, ctx_.default_window_icon,
                            [this](const Win& win) { return views_.new_view(win, launcher_.service_link()); });
    Win* raw = w.get();
    bridge_->connect(webkit_web_view_get_user_content_manager(w->view), raw);
    connect_window(raw);
    drags_.connect(raw);
    attach_menu(*w);
    webkit_web_view_load_uri(w->view, origin_.page_uri(spec.url).c_str());
    if (spec.maximized) gtk_window_maximize(GTK_WINDOW(w->window));
    windows_[spec.label] = std::move(w);
    gtk_widget_show_all(raw->box);
    if (spec.visible) gtk_widget_show(raw->window);
  }

  // The shell's own signals of a window: its page's life, closing, and its geometry for the window states.
  void connect_window(Win* w) {
    on_win_signal<&Shell::on_load, WebKitLoadEvent>(w->view, "load-changed", this, w);
    on_win_signal<&Shell::on_crash, WebKitWebProcessTerminationReason>(w->view, "web-process-terminated", this, w);
    on_win_signal<&Shell::on_view_close>(w->view, "close", this, w);
    on_win_signal<&Shell::on_delete, GdkEvent*>(w->window, "delete-event", this, w);
    on_win_signal<&Shell::on_destroy>(w->window, "destroy", this, w);
    on_win_signal<&Shell::on_configure, GdkEventConfigure*>(w->window, "configure-event", this, w);
    on_win_signal<&Shell::on_state, GdkEventWindowState*>(w->window, "window-state-event", this, w);
  }

  // ---- a window's page and life ----
  void new_page(Win& w) {
    ++w.generation;
    hub_.forget_window(w.label);
  }
  void on_load(Win& w, WebKitLoadEvent ev) {
    if (ev == WEBKIT_LOAD_COMMITTED) new_page(w);
  }
  void on_crash(Win& w, WebKitWebProcessTerminationReason) { new_page(w); }

  gboolean on_configure(Win& w, GdkEventConfigure*) {
    states_.geometry_changed(w);
    return FALSE;
  }
  gboolean on_state(Win& w, GdkEventWindowState* e) {
    w.fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    states_.geometry_changed(w);
    return FALSE;
  }

  gboolean on_delete(Win& w, GdkEvent*) {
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

  void attach_menu(Win& w) {
    attach_menu_bar(w, app_menu_, [this](const std::string& id) { handle_menu_event(id, *this, *this); });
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
  PageViews views_;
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
  MenuSpec app_menu_;
  std::vector<Json> held_files_;  // opened files handed over before the main page listened for them
  bool restart_ = false;
  bool service_settled_ = false;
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
