// Reaching the servers the test script started: their settings from the environment, an engine's own
// command-line client run to its end, and the rows of what such a client printed.
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace zorva::test {

std::string test_env(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Runs an engine's own client (args[0]) with the password in the named environment variable, never on
// its command line; returns what it printed, and throws with that text when it fails.
std::string run_client(std::vector<std::string> args, const char* password_variable, const std::string& password) {
  // The read end is close-on-exec and the child is spawned, not forked: a process forked by another test thread
  // at the same moment must not inherit the write end, or the read below would wait for that process to end.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> environment;
  const std::string prefix = std::string(password_variable) + "=";
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, prefix.size()) != prefix) environment.emplace_back(*e);
  environment.push_back(prefix + password);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failed != 0) {
    ::close(out[0]);
    throw std::runtime_error(args[0] + " could not start: " + std::strerror(failed));
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed: " + text);
  return text;
}

Rows split_rows(const std::string& text, char row_end, char field_end) {
  Rows rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(row_end, start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> row;
    size_t f = 0;
    for (;;) {
      size_t g = line.find(field_end, f);
      row.push_back(line.substr(f, g == std::string::npos ? std::string::npos : g - f));
      if (g == std::string::npos) break;
      f = g + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zorva::test
