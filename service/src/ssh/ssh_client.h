#pragma once
// SSH sessions on libssh: the target read from a saved profile, the service's own known-hosts store and
// one authenticated connection. Nothing here logs or repeats a secret.
#include "common/json.h"

#include <libssh/libssh.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace zorva::ssh {

struct Target {
  std::string host;
  int port = 22;
  std::string user;
  std::string password;
  std::string private_key;  // key text (PEM or OpenSSH form)
  std::string passphrase;
  // Identifies the login, secrets included (a changed password must not reuse a session); never leaves the process.
  std::string key() const;
  std::string address() const;  // user@host:port
};

// The SSH side of a profile: `sshHost` (else `host`), `sshPort` (else 22), `sshUsername` (else `user`) and the
// SSH secrets. Throws a bad request when the host or user is missing.
Target target_of(const Json& profile);

// A server's host key as it showed it: type ("ssh-ed25519"), Base64 blob and SHA-256 fingerprint
// ("SHA256:…", as ssh-keygen -l prints it).
struct HostKey {
  std::string type;
  std::string base64;
  std::string fingerprint;
};

// The error code of a host key this service has never seen: the reply carries `host`, `port`, `keyType` and
// `fingerprint`, for the user to compare and accept.
inline constexpr const char* kHostKeyUnknown = "HOST_KEY_UNKNOWN";

// Host keys the user accepted, one per host and port, in a JSON store of this service's own. Nothing is
// recorded without the user's word: a host seen for the first time is refused with HOST_KEY_UNKNOWN and
// recorded only through accept(); a different key later is refused for good.
class KnownHosts {
 public:
  explicit KnownHosts(std::filesystem::path file);
  // Returns when `host`:`port` is recorded with this key; throws ApiError (HOST_KEY_UNKNOWN when it is not
  // recorded, a changed-key refusal when it is recorded with another key).
  void verify(const std::string& host, int port, const HostKey& key);
  // Records the key the server shows now, only when its fingerprint is the one the user accepted; a
  // different key, or a host recorded with another key, is refused and nothing is written.
  void accept(const std::string& host, int port, const HostKey& key, const std::string& accepted_fingerprint);
  bool known(const std::string& host, int port);
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
};

// Connects to `host`:`port` only as far as the key exchange (no login, no secret sent) and returns the
// host key the server shows.
HostKey fetch_host_key(const std::string& host, int port);

class Connection {
 public:
  // Connects, checks the host key and logs in. Throws ApiError with a message for the user.
  static std::unique_ptr<Connection> open(const Target& target, KnownHosts& known_hosts);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ssh_session session() const { return session_; }
  const Target& target() const { return target_; }
  bool alive() const;

 private:
  Connection() = default;
  ssh_session session_ = nullptr;
  Target target_;
};

// Seconds a connection attempt may take (ZORVA_SSH_TIMEOUT_SECONDS, default 15).
long connect_timeout_seconds();

}  // namespace zorva::ssh
