// ZorvaSQL Studio: start-up of the desktop host.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/app_context.h"
#include "core/intake/open_file_intake.h"
#include "core/launcher.h"
#include "gtk/desktop_bus.h"
#include "gtk/desktop_commands.h"
#include "gtk/gtk_shell.h"
#include "posix/posix_ports.h"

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

  // Step 6: a .sql file among the arguments (the program path included) waits for the page to take it.
  static zorva::PendingOpenFile pending;
  const std::vector<std::string> args(argv, argv + argc);
  zorva::gtk::ShellOptions options;
  options.stop_requested = zorva::posix::stop_signal_noted;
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

  // One host per application: the first one holds a per-user lock, writes the service token and starts the
  // service. A host started while another holds it (two files opened together from a file manager start the
  // program once each) writes and starts nothing: it waits until the first one owns its session-bus name and
  // hands its arguments over there; or takes the lock itself when the first one ends meanwhile.
  zorva::posix::InstanceLock instance(zorva::posix::instance_lock_path(tokens.path(), options.app_id));
  bool first_host = true;
  if (!options.automation || options.single_instance) {
    if (instance.try_take() == zorva::posix::InstanceLock::State::HeldElsewhere) {
      first_host = zorva::gtk::wait_for_bus_name(options.app_id, [&instance] {
                     return instance.try_take() != zorva::posix::InstanceLock::State::HeldElsewhere;
                   }) == zorva::gtk::BusNameWait::Stopped;
    }
  }

  // Steps 1–5, the database service, beside the shell's start-up (the display, the session bus, the web
  // context), which they used to hold up: the first window's page waits for them, as it needs their outcome.
  // That thread stays for the program's life: a service it launched ends when the thread that started it does
  // (the kernel's parent-death signal follows the thread), which must be when this program ends.
  // The first host starts it at once; another one only if it turns out to own the application after all (the
  // shell's start-up runs only there), and then it only uses the service that the first host started.
  std::promise<void> checked;
  std::shared_future<void> service_checked = checked.get_future().share();
  auto service_started = std::make_shared<std::once_flag>();
  auto service_running = std::make_shared<std::atomic<bool>>(false);
  auto start_service = [&launcher, &instance, first_host, service_started, service_running,
                        checked = std::make_shared<std::promise<void>>(std::move(checked))] {
    std::call_once(*service_started, [&] {
      const bool allowed =
          first_host || instance.held() || instance.try_take() != zorva::posix::InstanceLock::State::HeldElsewhere;
      service_running->store(true);
      std::thread([&launcher, allowed, checked] {
        launcher.ensure_backend(allowed ? zorva::ServiceStart::Allowed : zorva::ServiceStart::UseRunning);
        checked->set_value();
        for (;;) ::pause();
      }).detach();
    });
  };
  if (first_host) start_service();
  options.start_service = start_service;
  options.wait_for_service = [service_checked, service_running] {
    if (service_running->load()) service_checked.wait();
  };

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
    options.wait_for_service();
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
