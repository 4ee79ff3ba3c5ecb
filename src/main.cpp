// ZorvaSQL Studio: start-up of the desktop host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/app_context.hpp"
#include "core/intake/open_file_intake.hpp"
#include "core/launcher.hpp"
#include "gtk/desktop_commands.hpp"
#include "gtk/gtk_shell.hpp"
#include "posix/posix_ports.hpp"

namespace {

// Test-only settings: another service port and another application id keep test runs apart from a real one.
zorva::Endpoint service_endpoint() {
  zorva::Endpoint e;
  if (const char* p = std::getenv("ZORVA_SERVICE_PORT")) {
    long v = std::strtol(p, nullptr, 10);
    if (v > 0 && v < 65536) e.port = static_cast<std::uint16_t>(v);
  }
  return e;
}

// A crash writes no core file: the window's process holds the page's data and the credentials it passes
// on. The service it starts inherits the limit (and sets it itself when started by hand). The process
// stays dumpable: a second host tells a service of another host by reading its parent's /proc/<pid>/exe.
void no_core_files() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

int run(int argc, char** argv) {
  zorva::posix::StdConsole console;
  zorva::posix::TcpProber prober;
  zorva::posix::RealFileSystem fs;
  // The service check runs on its own thread while GTK and WebKit start (and change the environment): it reads
  // the environment as it was at start, and so does the service it launches.
  const std::vector<std::string> environment = zorva::posix::environment_now();
  zorva::posix::PosixProcess process(environment);
  zorva::posix::RealSleeper sleeper;
  zorva::posix::RealEnvironment env(environment);
  const zorva::Endpoint endpoint = service_endpoint();
  zorva::posix::PrivateTokenFile tokens(env, endpoint.port);
  zorva::BackendLauncher launcher(console, prober, fs, process, sleeper, env, tokens, endpoint);

  zorva::posix::note_stop_signals();
  launcher.set_stop_check(zorva::posix::stop_signal_noted);
  // Steps 1–5, the database service, beside the shell's start-up (the display, the session bus, the web
  // context), which they used to hold up: the first window's page waits for them, as it needs their outcome.
  // That thread stays for the program's life: a service it launched ends when the thread that started it does
  // (the kernel's parent-death signal follows the thread), which must be when this program ends.
  std::promise<void> checked;
  std::shared_future<void> service_checked = checked.get_future().share();
  std::thread([&launcher, checked = std::move(checked)]() mutable {
    launcher.ensure_backend();
    checked.set_value();
    for (;;) ::pause();
  }).detach();
  auto wait_for_service = [service_checked] { service_checked.wait(); };

  // Step 6: a .sql file among the arguments (the program path included) waits for the page to take it.
  static zorva::PendingOpenFile pending;
  const std::vector<std::string> args(argv, argv + argc);
  zorva::gtk::ShellOptions options;
  options.stop_requested = zorva::posix::stop_signal_noted;
  options.wait_for_service = wait_for_service;
  if (auto sql = zorva::find_sql_argument(args)) {
    pending.store(zorva::read_open_file(*sql));
    options.startup_sql_path = *sql;
  }

  std::vector<char*> shell_argv;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = true;
      continue;
    }
    shell_argv.push_back(argv[i]);
  }
  shell_argv.push_back(nullptr);
  if (const char* id = std::getenv("ZORVA_APP_ID"); id && *id) options.app_id = id;
  if (const char* one = std::getenv("ZORVA_TEST_SINGLE_INSTANCE"); one && *one == '1') options.single_instance = true;
  zorva::gtk::UpdateTestSettings update_test{options.automation, "", ""};
  if (options.automation) {
    if (const char* e = std::getenv("ZORVA_TEST_UPDATE_ENDPOINT")) update_test.endpoint = e;
    if (const char* c = std::getenv("ZORVA_TEST_UPDATE_CA")) update_test.ca_file = c;
  }
  options.make_commands = [update_test](zorva::gtk::ShellServices& shell) {
    return zorva::gtk::make_desktop_commands(shell, pending, update_test);
  };
  if (const char* dev = std::getenv("ZORVA_DEV_URL"); dev && *dev) options.dev_url = dev;

  // Step 8: the application context, built on its own thread with an 8 MiB stack.
  std::optional<zorva::ApplicationContext> context;
  std::string context_error;
  bool started = zorva::posix::run_on_big_stack("context-create", [&] {
    try {
      context.emplace(zorva::build_app_context(zorva::embedded_front_end()));
    } catch (const std::exception& e) {
      context_error = e.what();
    }
  });
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  if (!context) {
    wait_for_service();
    std::fprintf(stderr, "[ZorvaSQL] the generated application context failed during creation: %s\n",
                 context_error.c_str());
    return 101;
  }

  // Step 9: the shell and its event loop; its exit stops the service this process started.
  return zorva::gtk::run_shell(static_cast<int>(shell_argv.size()) - 1, shell_argv.data(), std::move(*context),
                               launcher, console, std::move(options));
}

}  // namespace

int main(int argc, char** argv) {
  no_core_files();
  return run(argc, argv);
}
