#include "launcher.hpp"

#include "text.hpp"

namespace zorva {

namespace lines {
namespace {
constexpr std::string_view kPrefix = "[ZorvaSQL] ";
std::string line(std::string_view body) { return std::string(kPrefix) + std::string(body); }
std::string address(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }
}  // namespace
std::string already_running(std::uint16_t port) { return line("Backend is already running on " + address(port) + "."); }
std::string not_found() { return line("Warning: Native Go backend executable not found. Make sure server-go is built."); }
std::string spawning(const Path& program) { return line("Spawning native Go backend: " + quote_literal(program.native())); }
std::string spawn_failed(std::string_view error) { return line(fill("Failed to spawn native backend: {}", {error})); }
std::string spawned(long pid) { return line("Native Go backend spawned successfully (PID: " + std::to_string(pid) + ")."); }
std::string ready(std::uint16_t port) { return line("Native Go backend is online and ready on " + address(port) + "."); }
std::string stopping(long pid) { return line("Stopping background native backend process (PID: " + std::to_string(pid) + ")..."); }
std::string shortcut_failed(std::string_view error) { return line(fill("Failed to register global shortcut: {}", {error})); }
}  // namespace lines

const std::array<Candidate, 11> kBackendCandidates = {{
    {true, "zorvasql-backend.exe"},
    {true, "zorvasql-backend"},
    {true, "resources/zorvasql-backend.exe"},
    {true, "../Resources/zorvasql-backend"},
    {false, "../../server-go/zorvasql-backend-darwin-universal"},
    {false, "../../server-go/zorvasql-backend-darwin-arm64"},
    {false, "../../server-go/zorvasql-backend-windows-amd64.exe"},
    {false, "../../server-go/zorvasql-backend.exe"},
    {false, "../../server-go/zorvasql-backend"},
    {false, "../server-go/zorvasql-backend-darwin-universal"},
    {false, "./server-go/zorvasql-backend-darwin-universal"},
}};

BackendLauncher::BackendLauncher(Console& console, Prober& prober, FileSystem& fs, ProcessApi& process,
                                 Sleeper& sleeper, EnvironmentPort& env, Endpoint endpoint)
    : console_(console), prober_(prober), fs_(fs), process_(process), sleeper_(sleeper), env_(env),
      endpoint_(std::move(endpoint)) {}

bool BackendLauncher::is_backend_running() { return prober_.probe(endpoint_, std::chrono::milliseconds(250)); }

std::optional<Path> BackendLauncher::locate_backend_executable() {
  std::optional<Path> exe_dir;
  if (auto exe = fs_.self_exe(); exe && exe->has_parent_path()) exe_dir = exe->parent_path();
  for (const auto& c : kBackendCandidates) {
    if (c.beside_executable) {
      if (!exe_dir) continue;
      Path p = *exe_dir / c.path;
      if (fs_.exists(p)) return p;
    } else {
      Path p = c.path;
      if (fs_.exists(p)) {
        if (auto canon = fs_.canonical(p)) return *canon;
        return p;
      }
    }
  }
  return std::nullopt;
}

std::optional<Child> BackendLauncher::spawn_backend(const Path& program) {
  console_.out(lines::spawning(program));
  SpawnSpec spec;
  spec.program = program;
  if (program.has_parent_path()) spec.cwd = program.parent_path();
  spec.env_set.emplace_back("PORT", std::to_string(endpoint_.port));
  if (auto home = env_.get("HOME"); home && is_valid_utf8(*home)) spec.env_set.emplace_back("HOME", *home);
  auto child = process_.spawn(spec);
  if (!child) {
    console_.err(lines::spawn_failed(child.error()));
    return std::nullopt;
  }
  console_.out(lines::spawned(child->pid));
  return *child;
}

void BackendLauncher::keep(Child child) {
  std::lock_guard lock(mu_);
  child_ = child;
}

void BackendLauncher::wait_for_backend() {
  for (int attempt = 0; attempt < 15; ++attempt) {
    if (stop_check_ && stop_check_()) return;
    sleeper_.sleep(std::chrono::milliseconds(200));
    if (is_backend_running()) {
      console_.out(lines::ready(endpoint_.port));
      return;
    }
  }
}

void BackendLauncher::stop_backend() {
  std::optional<Child> child;
  {
    std::lock_guard lock(mu_);
    child.swap(child_);
  }
  if (!child) return;
  console_.out(lines::stopping(child->pid));
  process_.kill(*child);
}

void BackendLauncher::ensure_backend() {
  if (is_backend_running()) {
    console_.out(lines::already_running(endpoint_.port));
    return;
  }
  auto program = locate_backend_executable();
  if (!program) {
    console_.err(lines::not_found());
    return;
  }
  auto child = spawn_backend(*program);
  if (!child) return;
  keep(*child);
  wait_for_backend();
}

std::optional<long> BackendLauncher::held_pid() {
  std::lock_guard lock(mu_);
  if (!child_) return std::nullopt;
  return child_->pid;
}

}  // namespace zorva
