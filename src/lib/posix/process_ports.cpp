// The environment, starting the service (posix_spawn, argument list, no shell) and stopping it, stop signals
// during start-up, and the big-stack thread start-up runs on.
#include <pthread.h>
#include <signal.h>
#include <spawn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "posix_ports.h"

extern char** environ;

namespace zorva::posix {

std::vector<std::string> environment_now() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::optional<std::string> RealEnvironment::get(const std::string& name) {
  if (fixed_) {
    for (const auto& kv : *fixed_)
      if (kv.size() > name.size() && kv[name.size()] == '=' && kv.compare(0, name.size(), name) == 0)
        return kv.substr(name.size() + 1);
    return std::nullopt;
  }
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Result<Child> PosixProcess::spawn(const SpawnSpec& spec) {
  // The inherited environment, with the spec's variables added or replaced.
  std::map<std::string, std::string> overrides(spec.env_set.begin(), spec.env_set.end());
  std::vector<std::string> env;
  const std::vector<std::string> inherited = fixed_ ? *fixed_ : environment_now();
  for (const auto& entry : inherited) {
    std::string_view kv(entry);
    auto eq = kv.find('=');
    std::string key(kv.substr(0, eq));
    if (overrides.count(key)) continue;
    env.emplace_back(kv);
  }
  for (const auto& [k, v] : overrides) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string program = spec.program.native();
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.cwd && !spec.cwd->empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty signal mask, whatever the host set up.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error_text(rc));
  return Child{pid};
}

void PosixProcess::kill(Child& child) {
  if (child.pid > 0) ::kill(static_cast<pid_t>(child.pid), SIGKILL);
  child = Child{};
}

namespace {
volatile sig_atomic_t g_stop_noted = 0;
}

void note_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_stop_noted = 1; };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool stop_signal_noted() { return g_stop_noted != 0; }

bool run_on_big_stack(const char* thread_name, std::function<void()> fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t t;
  std::string name(thread_name);
  auto* heap_fn = new std::function<void()>([name, fn = std::move(fn)] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    fn();
  });
  int rc = pthread_create(
      &t, &attr,
      [](void* p) -> void* {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
        (*f)();
        return nullptr;
      },
      heap_fn);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heap_fn;
    return false;
  }
  pthread_join(t, nullptr);
  return true;
}

}  // namespace zorva::posix
