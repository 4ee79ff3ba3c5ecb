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

// Host keys this service has seen, one per host and port, in a JSON store of its own. The first contact
// records the key; a different key later is refused.
class KnownHosts {
 public:
  explicit KnownHosts(std::filesystem::path file);
  // Throws ApiError when `host`:`port` is known with another key.
  void verify(const std::string& host, int port, const std::string& type, const std::string& key_base64,
              const std::string& fingerprint);
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
};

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
