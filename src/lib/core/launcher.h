#pragma once
// Finds, starts, waits for and finally stops the local database service.
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ports.h"

namespace zorva {

inline constexpr std::uint16_t kServicePort = 39808;

// The launcher's console lines (prefix included, newline added by the console).
namespace lines {
std::string already_running(std::uint16_t port);      // L1, out
std::string not_found();                              // L2, err
std::string spawning(const Path& program);            // L3, out
std::string spawn_failed(std::string_view error);     // L4, err
std::string spawned(long pid);                        // L5, out
std::string ready(std::uint16_t port);                // L6, out
std::string stopping(long pid);                       // L7, out
std::string shortcut_failed(std::string_view error);  // err
std::string not_our_service(std::uint16_t port);      // err
std::string token_failed(std::string_view error);     // err
}  // namespace lines

// What the page learns about the service: the token its calls carry, or the text it shows instead of
// calling (a program on the port that did not prove it is the service is sent nothing).
struct ServiceLink {
  std::string token;
  std::string error;
};
std::string untrusted_service_text(std::uint16_t port);

// The answer a service gives to a challenge: hex HMAC-SHA-256 keyed with the token over a fixed label and
// the challenge. The host checks it; the service computes it the same way.
std::string service_proof(std::string_view token, std::string_view challenge);

struct Candidate {
  bool beside_executable;  // joined to the executable's folder; otherwise relative to the working directory
  const char* path;
};
extern const std::array<Candidate, 11> kBackendCandidates;

// Whether this host may start the service (it is the first host of its application), or only uses the one
// that the host which started first starts.
enum class ServiceStart { Allowed, UseRunning };

class BackendLauncher {
 public:
  BackendLauncher(Console& console, Prober& prober, FileSystem& fs, ProcessApi& process, Sleeper& sleeper,
                  EnvironmentPort& env, TokenFile& tokens, Endpoint endpoint = {});

  bool is_backend_running();
  std::optional<Path> locate_backend_executable();
  std::optional<Child> spawn_backend(const Path& program);  // prints L3, then L5 or L4
  void keep(Child child);                                   // stores the child in BackendProcess
  void wait_for_backend();                                  // 15 × (sleep 200 ms, probe); L6 once it proves the token
  // Whether the program answering on the port proves it knows `token` (a challenge, never the token).
  bool proves_token(const std::string& token);
  void stop_backend();  // L7 and forced kill, once

  // Steps 1–5 of start-up: probe, locate, spawn, keep, wait. With UseRunning nothing is written or started:
  // the service that answers (within the readiness wait) is used when it proves the token.
  void ensure_backend(ServiceStart start = ServiceStart::Allowed);

  std::optional<long> held_pid();
  // Asked before each readiness attempt: a program told to stop during start-up stops waiting.
  void set_stop_check(std::function<bool()> check) { stop_check_ = std::move(check); }
  const Endpoint& endpoint() const { return endpoint_; }
  ServiceLink service_link();

 private:
  Console& console_;
  Prober& prober_;
  FileSystem& fs_;
  ProcessApi& process_;
  Sleeper& sleeper_;
  EnvironmentPort& env_;
  TokenFile& tokens_;
  Endpoint endpoint_;
  ServiceLink link_;
  void refuse_untrusted();
  bool use_running_service();   // true when the service on the port proved the token
  bool wait_for(bool running);  // up to 15 × 200 ms until the port answers (or is free); false at a stop request
  void start_service();
  void no_service(std::string text);  // the page's text when it has no service
  std::string last_spawn_error_;
  std::mutex mu_;  // BackendProcess
  std::optional<Child> child_;
  std::function<bool()> stop_check_;
};

}  // namespace zorva
