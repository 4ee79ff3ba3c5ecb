#include "launcher.h"

#include <sodium.h>
#include <unistd.h>

#include "text.h"

namespace zorva {

namespace lines {
namespace {
constexpr std::string_view kPrefix = "[ZorvaSQL] ";
std::string line(std::string_view body) { return std::string(kPrefix) + std::string(body); }
std::string address(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }
}  // namespace
std::string already_running(std::uint16_t port) { return line("Backend is already running on " + address(port) + "."); }
std::string not_found() {
  return line("Warning: Native Go backend executable not found. Make sure server-go is built.");
}
std::string spawning(const Path& program) {
  return line("Spawning native Go backend: " + quote_literal(program.native()));
}
std::string spawn_failed(std::string_view error) { return line(fill("Failed to spawn native backend: {}", {error})); }
std::string spawned(long pid) {
  return line("Native Go backend spawned successfully (PID: " + std::to_string(pid) + ").");
}
std::string ready(std::uint16_t port) {
  return line("Native Go backend is online and ready on " + address(port) + ".");
}
std::string stopping(long pid) {
  return line("Stopping background native backend process (PID: " + std::to_string(pid) + ")...");
}
std::string shortcut_failed(std::string_view error) {
  return line(fill("Failed to register global shortcut: {}", {error}));
}
std::string not_our_service(std::uint16_t port) {
  return line("A program on " + address(port) + " did not prove it is the ZorvaSQL service; nothing is sent to it.");
}
std::string token_failed(std::string_view error) { return line(fill("Cannot create the service token: {}", {error})); }
}  // namespace lines

std::string untrusted_service_text(std::uint16_t port) {
  return "Port " + std::to_string(port) +
         " is used by a program that did not prove it is the ZorvaSQL service, so nothing was sent to it. "
         "Close that program and start ZorvaSQL Studio again.";
}

namespace {
std::string hex(const unsigned char* data, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}
}  // namespace

std::string service_proof(std::string_view token, std::string_view challenge) {
  if (sodium_init() < 0) return "";
  const std::string message = "zorvasql-backend proof:" + std::string(challenge);
  crypto_auth_hmacsha256_state state;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return hex(mac, sizeof mac);
}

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
                                 Sleeper& sleeper, EnvironmentPort& env, TokenFile& tokens, Endpoint endpoint)
    : console_(console),
      prober_(prober),
      fs_(fs),
      process_(process),
      sleeper_(sleeper),
      env_(env),
      tokens_(tokens),
      endpoint_(std::move(endpoint)) {}

bool BackendLauncher::proves_token(const std::string& token) {
  if (token.empty() || sodium_init() < 0) return false;
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  const std::string challenge = hex(raw, sizeof raw);
  auto body = prober_.get(endpoint_, "/api/auth/proof?challenge=" + challenge, std::chrono::milliseconds(2000));
  if (!body) return false;
  const Json reply = Json::parse(*body, nullptr, false);
  if (!reply.is_object() || !reply.contains("proof") || !reply["proof"].is_string()) return false;
  const std::string given = reply["proof"].get<std::string>();
  const std::string expected = service_proof(token, challenge);
  return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

void BackendLauncher::refuse_untrusted() {
  console_.err(lines::not_our_service(endpoint_.port));
  std::lock_guard lock(mu_);
  link_ = ServiceLink{"", untrusted_service_text(endpoint_.port)};
}

ServiceLink BackendLauncher::service_link() {
  std::lock_guard lock(mu_);
  return link_;
}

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
  spec.env_set.emplace_back("ZORVA_TOKEN_FILE", tokens_.path().string());
  // The service ends when this process does, even when it is killed and cannot stop it.
  spec.env_set.emplace_back("ZORVA_PARENT_PID", std::to_string(::getpid()));
  if (auto home = env_.get("HOME"); home && is_valid_utf8(*home)) spec.env_set.emplace_back("HOME", *home);
  auto child = process_.spawn(spec);
  if (!child) {
    last_spawn_error_ = child.error();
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
      // Something answers: it is ours only if it knows the token we gave ours.
      if (proves_token(service_link().token))
        console_.out(lines::ready(endpoint_.port));
      else
        refuse_untrusted();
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

bool BackendLauncher::use_running_service() {
  // A service started earlier (by hand, or by another program) is used only if it proves the token of this
  // user's token file; anything else on the port is sent nothing. This host never stops a service it did not
  // start.
  auto token = tokens_.read();
  if (!token || !proves_token(*token)) return false;
  console_.out(lines::already_running(endpoint_.port));
  std::lock_guard lock(mu_);
  link_ = ServiceLink{*token, ""};
  return true;
}

bool BackendLauncher::wait_for(bool running) {
  for (int attempt = 0; attempt < 15; ++attempt) {
    if (is_backend_running() == running) return true;
    if (stop_check_ && stop_check_()) return false;
    sleeper_.sleep(std::chrono::milliseconds(200));
  }
  return is_backend_running() == running;
}

void BackendLauncher::no_service(std::string text) {
  std::lock_guard lock(mu_);
  link_ = ServiceLink{"", std::move(text)};
}

void BackendLauncher::ensure_backend(ServiceStart start) {
  if (start == ServiceStart::UseRunning) {
    // Another host of this application started first and starts the service: use it once it answers.
    if (!wait_for(true))
      no_service(
          "The ZorvaSQL service of the ZorvaSQL Studio already running does not answer. Quit ZorvaSQL Studio "
          "and start it again.");
    else if (!use_running_service())
      refuse_untrusted();
    return;
  }
  if (is_backend_running()) {
    if (use_running_service()) return;
    // Not ours, or not any more: a service whose host has just ended is on its way out. Once the port is free
    // again this host starts its own; a program that keeps the port is refused.
    if (!wait_for(false)) {
      refuse_untrusted();
      return;
    }
  }
  start_service();
}

void BackendLauncher::start_service() {
  auto token = tokens_.create();
  if (!token) {
    console_.err(lines::token_failed(token.error()));
    no_service("The service token could not be created: " + token.error());
    return;
  }
  {
    std::lock_guard lock(mu_);
    link_ = ServiceLink{*token, ""};
  }
  auto program = locate_backend_executable();
  if (!program) {
    console_.err(lines::not_found());
    no_service(
        "The ZorvaSQL service (zorvasql-backend) was not found beside the program, so there is nothing to list. "
        "Install ZorvaSQL Studio again.");
    return;
  }
  auto child = spawn_backend(*program);
  if (!child) {
    std::lock_guard lock(mu_);
    link_.error = "The ZorvaSQL service could not be started: " + last_spawn_error_;
    link_.token.clear();
    return;
  }
  keep(*child);
  wait_for_backend();
}

std::optional<long> BackendLauncher::held_pid() {
  std::lock_guard lock(mu_);
  if (!child_) return std::nullopt;
  return child_->pid;
}

}  // namespace zorva
