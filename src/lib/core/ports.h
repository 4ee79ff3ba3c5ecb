#pragma once
// The host's rules talk to the platform only through these interfaces. The Linux backend lives in
// src/lib/posix, src/lib/net and src/lib/gtk; tests use fakes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json.h"
#include "menu_model.h"
#include "result.h"

namespace zorva {

using Path = std::filesystem::path;

struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 39808;
};

// ---- process start-up -------------------------------------------------------------------------

struct Console {
  virtual ~Console() = default;
  virtual void out(std::string_view line) = 0;  // one line, newline added, flushed
  virtual void err(std::string_view line) = 0;
};

struct Sleeper {
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::milliseconds d) = 0;
};

struct Prober {
  virtual ~Prober() = default;
  // One TCP connection attempt; true when it was established within the time-out.
  virtual bool probe(const Endpoint& at, std::chrono::milliseconds timeout) = 0;
  // One plain HTTP GET of `target` (no credentials sent); the body of a 200 reply, else a failure text.
  virtual Result<std::string> get(const Endpoint& at, std::string_view target, std::chrono::milliseconds timeout) {
    (void)at, (void)target, (void)timeout;
    return fail("not supported");
  }
};

// The owner-only file that holds the per-launch service token.
struct TokenFile {
  virtual ~TokenFile() = default;
  virtual Path path() = 0;
  virtual Result<std::string> create() = 0;  // a fresh random token, written before it is returned
  virtual Result<std::string> read() = 0;    // the token in the file, when the file is ours and sound
};

struct FileSystem {
  virtual ~FileSystem() = default;
  virtual bool exists(const Path& p) = 0;                    // metadata readable, links followed
  virtual std::optional<Path> canonical(const Path& p) = 0;  // absolute, links resolved
  virtual std::optional<Path> self_exe() = 0;                // full path of the running program
};

struct EnvironmentPort {
  virtual ~EnvironmentPort() = default;
  virtual std::optional<std::string> get(const std::string& name) = 0;  // raw bytes
};

struct Child {
  long pid = 0;
};

struct SpawnSpec {
  Path program;
  std::optional<Path> cwd;
  std::vector<std::pair<std::string, std::string>> env_set;  // added to (or replacing in) the inherited environment
};

struct ProcessApi {
  virtual ~ProcessApi() = default;
  virtual Result<Child> spawn(const SpawnSpec& spec) = 0;  // failure text: "{message} (os error {n})"
  virtual void kill(Child& child) = 0;                     // forced, no wait, errors ignored
};

// ---- windows, events, application -------------------------------------------------------------

enum class TaskbarState { None, Normal, Indeterminate, Paused, Error };

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;  // application-relative ("index.html", "/?tabId=…")
  Size inner;
  Size min_inner;
  bool maximized = false;
  bool centered = true;
  bool visible = true;
};

struct WindowPort {  // UI thread only
  virtual ~WindowPort() = default;
  virtual bool exists(std::string_view label) = 0;
  virtual Result<bool> is_visible(std::string_view label) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> hide(std::string_view label) = 0;
  virtual Result<void> unminimize(std::string_view label) = 0;
  virtual Result<void> focus(std::string_view label) = 0;
  virtual Result<void> create(const WindowSpec& spec) = 0;
  virtual Result<bool> is_maximized(std::string_view label) = 0;
  virtual Result<void> toggle_maximize(std::string_view label) = 0;
  virtual Result<void> toggle_devtools(std::string_view label) = 0;
  virtual Result<void> set_progress(std::string_view label, TaskbarState state,
                                    std::optional<std::uint8_t> percent) = 0;
  // Read-only queries the page may make of its own window ("inner_size", "title", "is_minimized", …).
  virtual Result<Json> query(std::string_view label, std::string_view what) {
    return fail(std::string(what) + " is not supported on this platform");
  }
};

struct EventSink {  // delivers to windows that listen; the GTK backend accepts calls from worker threads too
  virtual ~EventSink() = default;
  virtual void emit_all(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
  // A page of window `label` has just started listening to `event` (its listener is in place once the
  // answer to its call reaches it).
  virtual void listening(std::string_view label, std::string_view event) { (void)label, (void)event; }
};

struct AppControl {
  virtual ~AppControl() = default;
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

struct MenuPort {
  virtual ~MenuPort() = default;
  virtual Result<void> set_app_menu(const MenuSpec& menu) = 0;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
};

struct TrayPort {
  virtual ~TrayPort() = default;
  virtual Result<void> create(const TraySpec& spec, const MenuSpec& menu) = 0;
  virtual Result<void> set_menu(const MenuSpec& menu) = 0;
  virtual bool exists() const = 0;
};

enum class ShortcutState { Pressed, Released };

struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // upper-case letter or key name, e.g. "K"
  bool operator==(const Accelerator&) const = default;
};

struct ShortcutPort {
  virtual ~ShortcutPort() = default;
  virtual Result<void> register_global(const Accelerator& accel,
                                       std::function<void(const Accelerator&, ShortcutState)> handler) = 0;
};

struct RecentDocs {
  virtual ~RecentDocs() = default;
  virtual void add(const std::string& path_as_given) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogPort {
  virtual ~DialogPort() = default;
  virtual std::optional<std::string> pick_open(std::span<const FileFilter> filters) = 0;
  virtual std::optional<std::string> pick_save(std::string_view default_name, std::span<const FileFilter> filters) = 0;
};

struct SecretPort {
  virtual ~SecretPort() = default;
  virtual Result<void> open() = 0;
  virtual Result<void> set(std::string_view account, std::string_view secret) = 0;
  virtual Result<std::optional<std::string>> get(std::string_view account) = 0;
  virtual Result<void> remove(std::string_view account) = 0;
};

struct NotifierPort {
  virtual ~NotifierPort() = default;
  virtual void notify(std::string_view title, std::string_view body) noexcept = 0;
};

struct UiDispatcher {
  virtual ~UiDispatcher() = default;
  virtual void post(std::function<void()> fn) = 0;  // runs fn on the UI thread
};

struct TaskRunner {
  virtual ~TaskRunner() = default;
  virtual void run(std::function<void()> fn) = 0;  // runs fn on a worker thread
};

}  // namespace zorva
