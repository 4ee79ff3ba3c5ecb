#include "gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <unistd.h>

#include "core/commands/host_command_bodies.hpp"
#include "core/lifetime.hpp"
#include "core/window_state.hpp"
#include "gtk/desktop_bus.hpp"
#include "gtk/desktop_ui.hpp"
#include "gtk/tray_sni.hpp"
#include "page_shim.hpp"

namespace zorva::gtk {

namespace {

constexpr const char* kScheme = "zorva";
constexpr const char* kOrigin = "zorva://localhost/";

std::string random_token() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t.push_back(hex[rd() % 16]);
  return t;
}

std::string user_dir(const char* base, const std::string& id, const char* leaf) {
  char* p = g_build_filename(base, id.c_str(), leaf, nullptr);
  std::string s(p);
  g_free(p);
  return s;
}

// Worker threads for the asynchronous host commands.
class ThreadPool final : public TaskRunner {
 public:
  explicit ThreadPool(unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this](std::stop_token st) { loop(st); });
  }
  ~ThreadPool() override {
    for (auto& t : threads_) t.request_stop();
    cv_.notify_all();
  }
  void run(std::function<void()> fn) override {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(fn));
    }
    cv_.notify_one();
  }

 private:
  void loop(std::stop_token st) {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, st, [this] { return !queue_.empty(); });
        if (st.stop_requested()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::jthread> threads_;
};

// Test runs only: holds every asynchronous command back a while, so a test can reload the page before it answers.
class DelayedRunner final : public TaskRunner {
 public:
  DelayedRunner(TaskRunner& inner, std::chrono::milliseconds delay) : inner_(inner), delay_(delay) {}
  void run(std::function<void()> fn) override {
    inner_.run([d = delay_, fn = std::move(fn)] {
      std::this_thread::sleep_for(d);
      fn();
    });
  }

 private:
  TaskRunner& inner_;
  std::chrono::milliseconds delay_;
};

struct Win;
class Shell;
using WinRef = std::pair<Shell*, Win*>;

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

class Shell final : public WindowPort,
                    public EventSink,
                    public AppControl,
                    public MenuPort,
                    public TrayPort,
                    public ShortcutPort,
                    public RecentDocs,
                    public UiDispatcher {
 public:
  Shell(ApplicationContext ctx, BackendLauncher& launcher, Console& console, ShellOptions opts)
      : ctx_(std::move(ctx)), launcher_(launcher), console_(console), opts_(std::move(opts)), pool_(3),
        services_{ctx_, *this, *this, *this, *this, *this, *this, console_} {
    commands_ = opts_.make_commands ? opts_.make_commands(services_) : std::make_unique<HostCommands>();
    TaskRunner* runner = &pool_;
    if (const char* d = g_getenv("ZORVA_TEST_ASYNC_DELAY_MS"); d && opts_.automation) {
      delayed_ = std::make_unique<DelayedRunner>(pool_, std::chrono::milliseconds(std::atol(d)));
      runner = delayed_.get();
    }
    dispatcher_ = std::make_unique<CommandDispatcher>(*commands_, *runner, *this);
    plugins_ = std::make_unique<PluginCommands>(
        AppIdentity{ctx_.package.name, ctx_.package.version.to_string(), ctx_.settings.identifier}, *this, *this,
        hub_);
    router_ = std::make_unique<BridgeRouter>(ctx_.permissions, *dispatcher_, *plugins_);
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
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                (opts_.automation && !opts_.single_instance ? G_APPLICATION_NON_UNIQUE : 0));
    app_ = gtk_application_new(opts_.app_id.c_str(), flags);
    g_signal_connect(app_, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<Shell*>(self)->on_startup();
                     }), this);
    g_signal_connect(app_, "command-line",
                     G_CALLBACK(+[](GApplication*, GApplicationCommandLine* cl, gpointer self) -> int {
                       return static_cast<Shell*>(self)->on_command_line(cl);
                     }), this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) {
                       auto* s = static_cast<Shell*>(self);
                       s->log("INFO", "exit");
                       handle_run_event(RunEvent::Exit, s->launcher_);
                     }), this);
    // A logout or kill ends the program the way Quit does, so the service it started is stopped too.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      g_unix_signal_add(sig, +[](gpointer self) -> gboolean {
        static_cast<Shell*>(self)->exit(0);
        return G_SOURCE_CONTINUE;
      }, this);
    // A stop signal that came during start-up ends the program as soon as its loop runs.
    if (opts_.stop_requested)
      g_idle_add(+[](gpointer self) -> gboolean {
        auto* s = static_cast<Shell*>(self);
        if (s->opts_.stop_requested()) s->exit(0);
        return G_SOURCE_REMOVE;
      }, this);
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
    if (gtk_window_is_maximized(GTK_WINDOW(w->window))) gtk_window_unmaximize(GTK_WINDOW(w->window));
    else gtk_window_maximize(GTK_WINDOW(w->window));
    return {};
  }
  Result<void> toggle_devtools(std::string_view label) override {
    Win* w = find(label);
    if (!w) return fail("window not found");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
    if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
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
    GtkWindow* win = GTK_WINDOW(w->window);
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    auto size = [](int width, int height) {
      Json j = Json::object();
      j["width"] = width;
      j["height"] = height;
      return j;
    };
    auto point = [](int x, int y) {
      Json j = Json::object();
      j["x"] = x;
      j["y"] = y;
      return j;
    };
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    if (what == "inner_size") {
      GtkAllocation a;
      gtk_widget_get_allocation(GTK_WIDGET(w->view), &a);
      return size(a.width, a.height);
    }
    if (what == "outer_size") {
      int width = 0, height = 0;
      gtk_window_get_size(win, &width, &height);
      return size(width, height);
    }
    if (what == "inner_position" || what == "outer_position") {
      int x = 0, y = 0;
      gtk_window_get_position(win, &x, &y);
      return point(x, y);
    }
    if (what == "scale_factor") return Json(gtk_widget_get_scale_factor(w->window));
    if (what == "title") return Json(std::string(gtk_window_get_title(win) ? gtk_window_get_title(win) : ""));
    if (what == "is_minimized") return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (what == "is_fullscreen") return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (what == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(win)));
    if (what == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(win)));
    if (what == "is_resizable") return Json(static_cast<bool>(gtk_window_get_resizable(win)));
    if (what == "is_maximizable" || what == "is_minimizable" || what == "is_closable" || what == "is_enabled")
      return Json(true);
    if (what == "is_always_on_top") return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (what == "theme") {
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return Json(dark ? "dark" : "light");
    }
    return fail("plugin:window|" + std::string(what) + " is not supported on this platform");
  }

  // ---- EventSink ----
  // Safe from any thread: a call from a worker is carried over to the UI thread.
  void emit_all(std::string_view event, const Json& payload) override {
    if (!g_main_context_is_owner(g_main_context_default())) {
      post([this, e = std::string(event), payload] { emit_all(e, payload); });
      return;
    }
    for (const auto& label : hub_.targets(event)) deliver(label, event, payload);
  }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    if (!g_main_context_is_owner(g_main_context_default())) {
      post([this, l = std::string(label), e = std::string(event), payload] { emit_to(l, e, payload); });
      return;
    }
    if (hub_.listens(label, event)) deliver(std::string(label), event, payload);
  }

  // ---- AppControl ----
  void exit(int code) override {
    save_window_states();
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

  // ---- TrayPort ----
  Result<void> create(const TraySpec& spec, const MenuSpec& menu) override {
    const auto& icon = ctx_.default_window_icon;
    auto err = tray_.create(spec.id, spec.tooltip, icon.rgba, icon.width, icon.height, menu,
                            {[this](const TrayIconEvent& e) { handle_tray_icon_event(e, *this); },
                             [this](const std::string& id) { handle_tray_menu_event(id, *this, *this, *this); }});
    if (err) return fail(*err);
    return {};
  }
  Result<void> set_menu(const MenuSpec& menu) override {
    if (auto err = tray_.set_menu(menu)) return fail(*err);
    return {};
  }
  bool exists() const override { return tray_.exists(); }

  // ---- ShortcutPort ----
  Result<void> register_global(const Accelerator& accel,
                               std::function<void(const Accelerator&, ShortcutState)> handler) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return fail("global shortcuts need an X11 session");
    Display* xd = GDK_DISPLAY_XDISPLAY(display);
    std::string key = accel.key;
    if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    KeySym sym = XStringToKeysym(key.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(xd, sym);
    if (code == 0) return fail("no key for " + accel.key + " on this keyboard");
    unsigned mods = (accel.control ? ControlMask : 0) | (accel.shift ? ShiftMask : 0) | (accel.alt ? Mod1Mask : 0) |
                    (accel.super ? Mod4Mask : 0);
    Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
    // Grab with and without Caps Lock / Num Lock; an X error means another program holds the combination.
    const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    gdk_x11_display_error_trap_push(display);
    for (unsigned lock : locks) XGrabKey(xd, code, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
    XSync(xd, False);
    if (gdk_x11_display_error_trap_pop(display) != 0) {
      gdk_x11_display_error_trap_push(display);
      for (unsigned lock : locks) XUngrabKey(xd, code, mods | lock, root);
      gdk_x11_display_error_trap_pop_ignored(display);
      std::string combo = std::string(accel.control ? "Control+" : "") + (accel.super ? "Super+" : "") +
                          (accel.shift ? "Shift+" : "") + (accel.alt ? "Alt+" : "") + accel.key;
      return fail("the key combination " + combo + " is already held by another program");
    }
    auto* grab = new Shortcut{accel, std::move(handler), code, mods};
    gdk_window_add_filter(gdk_get_default_root_window(), +[](GdkXEvent* xev, GdkEvent*, gpointer data) {
      auto* g = static_cast<Shortcut*>(data);
      auto* e = static_cast<XEvent*>(xev);
      if ((e->type != KeyPress && e->type != KeyRelease) || e->xkey.keycode != g->code) return GDK_FILTER_CONTINUE;
      if ((e->xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask)) != g->mods) return GDK_FILTER_CONTINUE;
      g->handler(g->accel, e->type == KeyPress ? ShortcutState::Pressed : ShortcutState::Released);
      return GDK_FILTER_REMOVE;
    }, grab);
    shortcuts_.emplace_back(grab);
    return {};
  }

  // ---- RecentDocs ----
  void add(const std::string& path) override { add_recent_document(path); }

  // ---- UiDispatcher ----
  void post(std::function<void()> fn) override {
    auto* heap = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        heap, +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

 private:
  struct Shortcut {
    Accelerator accel;
    std::function<void(const Accelerator&, ShortcutState)> handler;
    unsigned code;
    unsigned mods;
  };
  std::vector<std::unique_ptr<Shortcut>> shortcuts_;

  Win* find(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  GdkPixbuf* icon_pixbuf() {
    const auto& icon = ctx_.default_window_icon;
    GdkPixbuf* wrap = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                               icon.height, icon.width * 4, nullptr, nullptr);
    GdkPixbuf* copy = gdk_pixbuf_copy(wrap);
    g_object_unref(wrap);
    return copy;
  }

  bool is_local_page(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return false;
    std::string_view u(uri);
    if (u.substr(0, std::string_view(kOrigin).size()) == kOrigin) return true;
    return opts_.dev_url && u.substr(0, opts_.dev_url->size()) == *opts_.dev_url;
  }

  std::string page_uri(const std::string& url) {
    std::string rel = url;
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    if (opts_.dev_url) return *opts_.dev_url + rel;
    return std::string(kOrigin) + rel;
  }

  void deliver(const std::string& label, std::string_view event, const Json& payload) {
    Win* w = find(label);
    if (!w) return;
    Json msg = Json::object();
    msg["event"] = std::string(event);
    msg["payload"] = payload;
    msg["windowLabel"] = label;
    std::string js = "window.__ZORVA_INTERNALS__ && window.__ZORVA_INTERNALS__.dispatch(" +
                     msg.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
    webkit_web_view_evaluate_javascript(w->view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // ---- start-up ----
  // The application log: $XDG_STATE_HOME/<identifier>/logs/ZorvaSQL-Studio.log (start, exit, host failures).
  void log(std::string_view level, std::string_view text) {
    if (!log_file_) {
      std::string dir = user_dir(g_get_user_state_dir(), ctx_.settings.identifier, "logs");
      g_mkdir_with_parents(dir.c_str(), 0700);
      std::string path = dir + "/" + ctx_.package.name + ".log";
      log_file_ = std::fopen(path.c_str(), "a");
      if (!log_file_) return;
    }
    GDateTime* now = g_date_time_new_now_utc();
    gchar* stamp = g_date_time_format_iso8601(now);
    std::fprintf(log_file_, "%s [%.*s] %.*s\n", stamp, static_cast<int>(level.size()), level.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(log_file_);
    g_free(stamp);
    g_date_time_unref(now);
  }

  void on_startup() {
    g_application_hold(G_APPLICATION(app_));  // the program lives on with every window hidden
    log("INFO", ctx_.settings.product_name + " " + ctx_.settings.version + " started");
    if (!opts_.automation && !g_application_get_dbus_connection(G_APPLICATION(app_)))
      console_.err("[ZorvaSQL] Warning: no session bus; a second start will open a second instance");
    build_web_context();
    load_window_states();
    for (const auto& wc : ctx_.settings.windows) {
      WindowSpec spec{wc.label, wc.title, wc.url, {wc.width, wc.height}, {wc.min_width, wc.min_height},
                      wc.maximized, wc.center, wc.visible};
      create_window(spec);
    }
    SetupPorts ports{*this, *this, *this, *this, *this, console_, [this] {
                       if (Win* w = find(kMainWindow)) w->close_hides = true;
                     }};
    auto r = setup_app(ports, opts_.startup_sql_path);
    if (!r) {
      console_.err("[ZorvaSQL] error while setting up the application: " + r.error());
      log("ERROR", "set-up failed: " + r.error());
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
    handle_second_instance(args, cwd ? cwd : "", *this, *this, *this);
    return 0;
  }

  void build_web_context() {
    WebKitWebsiteDataManager* dm;
    if (opts_.automation) {
      dm = webkit_website_data_manager_new_ephemeral();
    } else {
      std::string data = user_dir(g_get_user_data_dir(), ctx_.settings.identifier, "webkit");
      std::string cache = user_dir(g_get_user_cache_dir(), ctx_.settings.identifier, "webkit");
      dm = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
    }
    web_ = webkit_web_context_new_with_website_data_manager(dm);
    g_object_unref(dm);
    webkit_web_context_register_uri_scheme(
        web_, kScheme, +[](WebKitURISchemeRequest* req, gpointer self) { static_cast<Shell*>(self)->serve(req); },
        this, nullptr);
    auto* sm = webkit_web_context_get_security_manager(web_);
    webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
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
                                          }), self);
                       }), this);
    }
  }

  void serve(WebKitURISchemeRequest* req) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    (void)view;
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    if (!uri || std::string_view(uri).substr(0, std::string_view(kOrigin).size()) != kOrigin) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    std::string key = resolve_asset_key(webkit_uri_scheme_request_get_path(req), ctx_.assets);
    auto bytes = ctx_.assets.lookup(key);
    if (!bytes) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    auto* heap = new std::vector<unsigned char>(std::move(*bytes));
    GBytes* b = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                           +[](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); },
                                           heap);
    GInputStream* s = g_memory_input_stream_new_from_bytes(b);
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(s, static_cast<gint64>(g_bytes_get_size(b)));
    webkit_uri_scheme_response_set_status(r, 200, "OK");
    const std::string type(content_type_for(key));
    webkit_uri_scheme_response_set_content_type(r, type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", type.c_str());
    soup_message_headers_append(h, "Cache-Control", "no-store");
    soup_message_headers_append(h, "Content-Security-Policy", csp_.c_str());
    webkit_uri_scheme_response_set_http_headers(r, h);
    webkit_uri_scheme_request_finish_with_response(req, r);
    g_object_unref(r);
    g_object_unref(s);
    g_bytes_unref(b);
  }

  void create_window(const WindowSpec& configured) {
    auto saved_it = saved_states_.find(configured.label);
    RestoredWindow restored =
        apply_window_state(configured, saved_it == saved_states_.end() ? nullptr : &saved_it->second);
    const WindowSpec& spec = restored.spec;
    auto w = std::make_unique<Win>();
    w->label = spec.label;
    w->token = random_token();
    w->window = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(w->window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), spec.inner.width, spec.inner.height);
    w->inner = spec.inner;
    w->min_inner = spec.min_inner;
    w->size_from_state = saved_it != saved_states_.end();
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
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "zorvaIpc", nullptr);
    const ServiceLink service = launcher_.service_link();
    WebKitUserScript* script =
        webkit_user_script_new(page_shim(w->label, w->token, service.token, service.error).c_str(),
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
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
    g_object_set_data(G_OBJECT(ucm), "zorva-win", raw);
    g_signal_connect_data(ucm, "script-message-with-reply-received::zorvaIpc",
                          G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                       auto* pair = static_cast<WinRef*>(data);
                       pair->first->on_ipc(*pair->second, value, reply);
                       return TRUE;
                     }),
                     new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));
    g_signal_connect_data(w->view, "load-changed",
                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
                       auto* pair = static_cast<WinRef*>(data);
                       if (ev == WEBKIT_LOAD_COMMITTED) pair->first->new_page(*pair->second);
                     }),
                     new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));
    g_signal_connect_data(w->view, "web-process-terminated",
                          G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                       auto* pair = static_cast<WinRef*>(data);
                       pair->first->new_page(*pair->second);
                     }),
                     new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));
    g_signal_connect(w->view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                       return static_cast<Shell*>(self)->decide(d, type);
                     }), this);
    g_signal_connect_data(w->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                       auto* pair = static_cast<WinRef*>(data);
                       pair->first->on_view_close(*pair->second);
                     }),
                     new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));
    g_signal_connect_data(w->window, "delete-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       auto* pair = static_cast<WinRef*>(data);
                       return pair->first->on_delete(*pair->second);
                     }),
                     new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));
    g_signal_connect_data(w->window, "destroy",
                          G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* pair = static_cast<WinRef*>(data);
                       pair->first->on_destroy(*pair->second);
                     }),
                     new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));

    g_signal_connect_data(w->window, "configure-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer data) -> gboolean {
                            auto* pair = static_cast<WinRef*>(data);
                            pair->first->on_geometry_changed(*pair->second);
                            return FALSE;
                          }),
                          new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));
    g_signal_connect_data(w->window, "window-state-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
                            auto* pair = static_cast<WinRef*>(data);
                            pair->second->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                            pair->first->on_geometry_changed(*pair->second);
                            return FALSE;
                          }),
                          new WinRef(this, raw), +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); }, GConnectFlags(0));
    connect_drag_events(raw);

    w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w->window), w->box);
    gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
    attach_menubar(*w);
    webkit_web_view_load_uri(w->view, page_uri(spec.url).c_str());
    if (spec.maximized) gtk_window_maximize(GTK_WINDOW(w->window));
    windows_[spec.label] = std::move(w);
    gtk_widget_show_all(raw->box);
    if (spec.visible) gtk_widget_show(raw->window);
  }

  // ---- window state ----
  std::string window_state_path() const {
    return user_dir(g_get_user_config_dir(), ctx_.settings.identifier, std::string(kWindowStateFile).c_str());
  }

  void load_window_states() {
    if (opts_.automation) return;  // test sessions start from the configuration
    gchar* text = nullptr;
    gsize len = 0;
    if (g_file_get_contents(window_state_path().c_str(), &text, &len, nullptr)) {
      saved_states_ = parse_window_states(std::string_view(text, len));
      g_free(text);
    }
  }

  void on_geometry_changed(Win& w) {
    GtkWindow* win = GTK_WINDOW(w.window);
    if (gtk_widget_get_visible(w.window) && !gtk_window_is_maximized(win) && !w.fullscreen) {
      gtk_window_get_size(win, &w.width, &w.height);
      gtk_window_get_position(win, &w.x, &w.y);
      w.positioned = true;
    }
    if (state_save_source_) g_source_remove(state_save_source_);
    state_save_source_ = g_timeout_add(500, +[](gpointer self) -> gboolean {
      auto* s = static_cast<Shell*>(self);
      s->state_save_source_ = 0;
      s->save_window_states();
      return G_SOURCE_REMOVE;
    }, this);
  }

  // Writes the state of the open windows (a window never shown keeps its saved entry) atomically.
  void save_window_states() {
    if (opts_.automation || windows_.empty()) return;
    WindowStates states;
    for (const auto& [label, w] : windows_) {
      if (!w->positioned) {
        auto old = saved_states_.find(label);
        if (old != saved_states_.end()) states[label] = old->second;
        continue;
      }
      WindowState s;
      s.x = w->x;
      s.y = w->y;
      s.width = w->width;
      s.height = w->height;
      s.maximized = gtk_window_is_maximized(GTK_WINDOW(w->window));
      s.visible = gtk_widget_get_visible(w->window);
      s.decorated = gtk_window_get_decorated(GTK_WINDOW(w->window));
      s.fullscreen = w->fullscreen;
      states[label] = s;
    }
    std::string path = window_state_path();
    char* dir = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    std::string text = serialize_window_states(states);
    GError* err = nullptr;
    if (!g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), &err)) {
      console_.err(std::string("[ZorvaSQL] Could not save the window state: ") + err->message);
      log("ERROR", std::string("could not save the window state: ") + err->message);
      g_error_free(err);
    }
  }

  // ---- file drags: window:drag-enter / -over / -drop / -leave with absolute paths ----
  void connect_drag_events(Win* raw) {
    auto free_ref = +[](gpointer d, GClosure*) { delete static_cast<WinRef*>(d); };
    g_signal_connect_data(raw->view, "drag-motion",
                          G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) -> gboolean {
                            auto* p = static_cast<WinRef*>(data);
                            p->first->on_drag_motion(*p->second, x, y);
                            return FALSE;
                          }), new WinRef(this, raw), free_ref, GConnectFlags(0));
    g_signal_connect_data(raw->view, "drag-leave",
                          G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                            auto* p = static_cast<WinRef*>(data);
                            p->first->on_drag_leave(*p->second);
                          }), new WinRef(this, raw), free_ref, GConnectFlags(0));
    g_signal_connect_data(raw->view, "drag-drop",
                          G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) -> gboolean {
                            auto* p = static_cast<WinRef*>(data);
                            p->first->on_drop(*p->second, x, y);
                            return FALSE;
                          }), new WinRef(this, raw), free_ref, GConnectFlags(0));
    g_signal_connect_data(raw->view, "drag-data-received",
                          G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint,
                                         gpointer data) {
                            auto* p = static_cast<WinRef*>(data);
                            p->first->on_drag_data(*p->second, sel);
                          }), new WinRef(this, raw), free_ref, GConnectFlags(0));
  }

  static Json position_json(int x, int y) {
    Json pos = Json::object();
    pos["x"] = x;
    pos["y"] = y;
    return pos;
  }

  void on_drag_motion(Win& w, int x, int y) {
    w.drag_x = x;
    w.drag_y = y;
    if (w.drag_leave_source) {
      g_source_remove(w.drag_leave_source);
      w.drag_leave_source = 0;
    }
    if (!w.drag_inside) return;  // "enter" goes out once the paths are known
    Json payload = Json::object();
    payload["position"] = position_json(x, y);
    emit_to(w.label, "window:drag-over", payload);
  }

  void on_drag_leave(Win& w) {
    // GTK sends a leave just before a drop; only a leave that no drop follows is reported.
    if (w.drag_leave_source) g_source_remove(w.drag_leave_source);
    auto* ref = new WinRef(this, &w);
    w.drag_leave_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
      auto* p = static_cast<WinRef*>(data);
      Win& win = *p->second;
      win.drag_leave_source = 0;
      if (win.drag_inside && !win.dropping) p->first->emit_to(win.label, "window:drag-leave", Json::object());
      if (!win.dropping) {
        win.drag_inside = false;
        win.drag_paths.clear();
      }
      return G_SOURCE_REMOVE;
    }, ref, +[](gpointer d) { delete static_cast<WinRef*>(d); });
  }

  void on_drop(Win& w, int x, int y) {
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
    emit_to(w.label, "window:drag-drop", payload);
    w.drag_paths.clear();
    w.drag_inside = false;
  }

  void on_drag_data(Win& w, GtkSelectionData* sel) {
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
      emit_to(w.label, "window:drag-drop", payload);
      w.dropping = false;
      w.drag_inside = false;
      w.drag_paths.clear();
    } else if (!w.drag_inside) {
      w.drag_inside = true;
      w.drag_paths = paths;
      emit_to(w.label, "window:drag-enter", payload);
    }
  }

  void new_page(Win& w) {
    ++w.generation;
    hub_.forget_window(w.label);
  }

  gboolean decide(WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(d);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool ours = uri.substr(0, std::string_view(kOrigin).size()) == kOrigin ||
                (opts_.dev_url && uri.substr(0, opts_.dev_url->size()) == *opts_.dev_url) || uri == "about:blank";
    if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    webkit_policy_decision_ignore(d);  // pages of other origins never load inside the application's windows
    // A link the user followed to a web page opens in the desktop's browser instead.
    bool web = uri.substr(0, 8) == "https://" || uri.substr(0, 7) == "http://" || uri.substr(0, 7) == "mailto:";
    if (!ours && web && webkit_navigation_action_is_user_gesture(action)) {
      std::string target(uri);
      g_app_info_launch_default_for_uri_async(target.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    return TRUE;
  }

  gboolean on_delete(Win& w) {
    if (w.close_hides) return handle_main_window_event(WindowEventKind::CloseRequested, *this) ? TRUE : FALSE;
    return FALSE;
  }

  void on_view_close(Win& w) {
    // window.close() from a page, or the end of an automation session.
    if (opts_.automation && w.label == kMainWindow) exit(0);
    else if (w.label != kMainWindow) gtk_widget_destroy(w.window);
  }

  void on_destroy(Win& w) {
    if (w.drag_leave_source) g_source_remove(w.drag_leave_source);
    w.drag_leave_source = 0;
    hub_.forget_window(w.label);
    std::string label = w.label;
    post([this, label] { windows_.erase(label); });
  }

  void attach_menubar(Win& w) {
    if (app_menu_.items.empty() || !w.box) return;
    if (w.menubar) gtk_widget_destroy(w.menubar);
    Win* win = &w;
    w.menubar = build_menu_bar(app_menu_, GTK_WINDOW(w.window),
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

  // ---- the page bridge ----
  void on_ipc(Win& w, JSCValue* value, WebKitScriptMessageReply* reply) {
    if (!jsc_value_is_string(value)) {
      webkit_script_message_reply_return_error_message(reply, "malformed host call");
      return;
    }
    char* text = jsc_value_to_string(value);
    Json msg = Json::parse(text, nullptr, false);
    g_free(text);
    if (msg.is_discarded() || !msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
      webkit_script_message_reply_return_error_message(reply, "malformed host call");
      return;
    }
    // Only the top frame of our own page knows the token; subframes and foreign scripts are turned away.
    if (!msg.contains("token") || !msg["token"].is_string() || msg["token"].get<std::string>() != w.token) {
      webkit_script_message_reply_return_error_message(reply, "host call without a valid window token");
      return;
    }
    Caller caller{w.label, is_local_page(w.view)};
    std::string cmd = msg["cmd"].get<std::string>();
    Json args = msg.contains("args") ? msg["args"] : Json::object();

    webkit_script_message_reply_ref(reply);
    JSCContext* jsctx = jsc_value_get_context(value);
    g_object_ref(jsctx);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::string label = w.label;
    std::uint64_t generation = w.generation;
    router_->on_call(caller, cmd, args, [this, label, generation, reply, jsctx, answered](Result<Json> out) {
      if (answered->exchange(true)) return;
      Win* target = find(label);
      if (!target || target->generation != generation) {
        // The page that asked is gone. Answering (or releasing) the reply now would hang the new page, so the
        // reply object is deliberately left alone.
        g_object_unref(jsctx);
        return;
      }
      if (out) {
        std::string json = out->dump(-1, ' ', false, Json::error_handler_t::replace);
        JSCValue* v = jsc_value_new_string(jsctx, json.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, out.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(jsctx);
    });
  }

  ApplicationContext ctx_;
  BackendLauncher& launcher_;
  const std::string csp_ = page_content_security_policy(launcher_.endpoint().port);
  Console& console_;
  ShellOptions opts_;
  ThreadPool pool_;
  std::unique_ptr<DelayedRunner> delayed_;
  ShellServices services_;
  std::unique_ptr<HostCommands> commands_;
  std::unique_ptr<CommandDispatcher> dispatcher_;
  std::unique_ptr<PluginCommands> plugins_;
  std::unique_ptr<BridgeRouter> router_;
  EventHub hub_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_ = nullptr;
  std::map<std::string, std::unique_ptr<Win>, std::less<>> windows_;
  MenuSpec app_menu_;
  WindowStates saved_states_;
  guint state_save_source_ = 0;
  SniTray tray_;
  bool restart_ = false;
  int exit_code_ = -1;
  FILE* log_file_ = nullptr;
};

}  // namespace

int run_shell(int argc, char** argv, ApplicationContext context, BackendLauncher& launcher, Console& console,
              ShellOptions options) {
  auto* shell = new Shell(std::move(context), launcher, console, std::move(options));
  int code = shell->run(argc, argv);
  // The loop has ended and the started service is stopped. Worker threads may still be inside an
  // asynchronous command (a download, say): end the process here rather than wait for them or tear down
  // what they use.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace zorva::gtk
