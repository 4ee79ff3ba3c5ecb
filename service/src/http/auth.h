#pragma once
// The per-launch service token: where it lives, how it is read or made, and the proof a running service
// gives of knowing it without ever sending it.
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorva {

// 32 random bytes as 64 lower-case hex digits.
inline constexpr std::size_t kTokenLength = 64;

// Where the desktop host keeps the token of the service on `port` when no file is named:
// $XDG_RUNTIME_DIR/zorvasql-studio/service-<port>.token, else the host's data folder
// ($XDG_DATA_HOME or ~/.local/share, then com.zorva.sqlstudio).
std::filesystem::path default_token_file(int port);

// Reads a token file: a regular file of this user that no one else may read, holding one token.
// Throws std::runtime_error with a message naming the file and what is wrong.
std::string read_token_file(const std::filesystem::path& path);
// Writes a fresh token to `path` (owner-only folder and file, replaced atomically) and returns it.
std::string create_token_file(const std::filesystem::path& path);

// Compares in time independent of where the texts differ.
bool same_token(std::string_view a, std::string_view b);

// The answer to a host's challenge: hex HMAC-SHA-256 keyed with the token over a fixed label and the
// challenge. A challenge is 32 to 128 hex digits; anything else gives an empty answer.
std::string token_proof(std::string_view token, std::string_view challenge);

// Tickets for the addresses that cannot carry a header (a download link, the terminal's WebSocket): the
// service token never goes into an address. A ticket is random and admits one request, within its
// lifetime, to the path and exactly the parameters it was made for; presented once, it is gone.
class TicketBook {
 public:
  using Params = std::map<std::string, std::string>;
  explicit TicketBook(std::chrono::milliseconds lifetime = std::chrono::seconds(60)) : lifetime_(lifetime) {}
  // A new ticket for `path` (after "/api") with these parameters; throws when too many are open.
  std::string issue(const std::string& path, const Params& params);
  // Takes the ticket whatever the outcome; empty when it admits this request, else why not. A `ticket`
  // parameter is not one of those it is bound to.
  std::string redeem(const std::string& ticket, const std::string& path, Params params);
  std::chrono::milliseconds lifetime() const { return lifetime_; }

 private:
  struct Entry {
    std::string path;
    Params params;
    std::chrono::steady_clock::time_point expires;
  };
  std::chrono::milliseconds lifetime_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace zorva
