#pragma once
// The desktop shell on GTK 3 + WebKitGTK 4.1: application object, windows with one web view each, the
// zorva:// scheme, the page bridge, host events, menu bar, tray and global shortcut.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/launcher.h"
#include "core/ports.h"

namespace zorva::gtk {

// What command bodies may use of the shell.
struct ShellServices {
  const ApplicationContext& context;
  WindowPort& windows;
  EventSink& events;
  TrayPort& tray;
  AppControl& app;
  UiDispatcher& ui;
  RecentDocs& recent;
  Console& console;
};

using CommandsFactory = std::function<std::unique_ptr<HostCommands>(ShellServices&)>;

struct ShellOptions {
  std::string app_id = "com.zorva.sqlstudio";
  bool automation = false;       // WebDriver may drive window "main" (tests only)
  bool single_instance = false;  // automation keeps the single-instance guard (tests of a second launch)
  std::optional<std::string> startup_sql_path;
  std::optional<std::string> dev_url;    // load the page from the development server
  CommandsFactory make_commands;         // default: bodies that answer "not available"
  std::function<bool()> stop_requested;  // a stop signal arrived before the event loop ran
  // The service check (and its launch and readiness wait) runs beside the shell's start: this waits for it. The
  // shell calls it before the first window's page is made, before the program ends, and only then lets stop
  // signals end the program through the event loop (until then they are noted, which ends the wait early).
  std::function<void()> wait_for_service;
  // Starts that service check where it has not started yet (a host that found the application's lock taken
  // starts it only when it owns the application after all); the shell calls it when the application starts.
  std::function<void()> start_service;
};

// Builds the application and runs its event loop; returns the exit code.
int run_shell(int argc, char** argv, ApplicationContext context, BackendLauncher& launcher, Console& console,
              ShellOptions options);

}  // namespace zorva::gtk
