#include "ssh/ssh_client.h"

#include "common/coded_error.h"
#include "store/files.h"

#include <cstdlib>

namespace zorva::ssh {

std::string Target::key() const {
  return dump_json(Json::array({host, port, user, password, private_key, passphrase}));
}

std::string Target::address() const { return user + "@" + host + ":" + std::to_string(port); }

Target target_of(const Json& profile) {
  if (!profile.is_object()) throw bad_request("A connection profile (JSON object) is required");
  Target target;
  target.host = text_field(profile, "sshHost");
  if (target.host.empty()) target.host = text_field(profile, "host");
  if (target.host.empty()) throw bad_request("The SSH connection has no host");
  const std::int64_t port = int_field(profile, "sshPort", 22);
  target.port = port == 0 ? 22 : static_cast<int>(port);
  if (port < 0 || port > 65535) throw bad_request("SSH port must be between 1 and 65535");
  target.user = text_field(profile, "sshUsername");
  if (target.user.empty()) target.user = text_field(profile, "user");
  if (target.user.empty()) throw bad_request("The SSH connection has no user name");
  target.password = text_field(profile, "sshPassword");
  target.private_key = text_field(profile, "sshPrivateKey");
  target.passphrase = text_field(profile, "sshPassphrase");
  return target;
}

long connect_timeout_seconds() {
  const char* text = std::getenv("ZORVA_SSH_TIMEOUT_SECONDS");
  if (text && *text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end && *end == '\0' && value > 0 && value < 600) return value;
  }
  return 15;
}

KnownHosts::KnownHosts(std::filesystem::path file) : file_(std::move(file)) {}

namespace {

std::string entry_name(const std::string& host, int port) {
  std::string name = host;
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "[" + name + "]:" + std::to_string(port);
}

std::string where_of(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// Throws the changed-key refusal when `entry` holds another key than `key`; returns whether it holds this one.
bool same_key_or_throw(const Json& entry, const std::string& host, int port, const HostKey& key,
                       const std::filesystem::path& file) {
  if (text_field(entry, "type") == key.type && text_field(entry, "key") == key.base64) return true;
  throw ApiError(502, "The SSH host key of " + where_of(host, port) + " has changed (the server now shows " + key.type +
                          " " + key.fingerprint +
                          ", not the key recorded at first contact). The connection was refused: someone may be "
                          "intercepting it. If the server's key was changed on purpose, remove the entry " +
                          entry_name(host, port) + " from " + file.string() + ".");
}

}  // namespace

void KnownHosts::verify(const std::string& host, int port, const HostKey& key) {
  std::lock_guard lock(mutex_);
  const Json known = load_json_store(file_, Json::object());
  auto it = known.find(entry_name(host, port));
  if (it != known.end() && it->is_object() && same_key_or_throw(*it, host, port, key, file_)) return;
  throw CodedError(409,
                   "The SSH host " + where_of(host, port) + " is not known yet. Its " + key.type +
                       " host key has the fingerprint " + key.fingerprint +
                       ". Nothing was sent to it: confirm the fingerprint to trust this host.",
                   Json{{"code", kHostKeyUnknown},
                        {"host", host},
                        {"port", port},
                        {"keyType", key.type},
                        {"fingerprint", key.fingerprint}});
}

void KnownHosts::accept(const std::string& host, int port, const HostKey& key,
                        const std::string& accepted_fingerprint) {
  if (accepted_fingerprint != key.fingerprint)
    throw ApiError(409, "The SSH host " + where_of(host, port) + " now shows the host key " + key.fingerprint +
                            ", not the one you accepted (" +
                            (accepted_fingerprint.empty() ? std::string("none") : accepted_fingerprint) +
                            "). Nothing was recorded and nothing was sent to it.");
  std::lock_guard lock(mutex_);
  Json known = load_json_store(file_, Json::object());
  const std::string name = entry_name(host, port);
  auto it = known.find(name);
  if (it != known.end() && it->is_object() && same_key_or_throw(*it, host, port, key, file_)) return;
  known[name] = Json{{"type", key.type}, {"key", key.base64}, {"fingerprint", key.fingerprint}, {"added", iso_now()}};
  write_file_atomic(file_, known.dump(2) + "\n");
}

bool KnownHosts::known(const std::string& host, int port) {
  std::lock_guard lock(mutex_);
  const Json known = load_json_store(file_, Json::object());
  auto it = known.find(entry_name(host, port));
  return it != known.end() && it->is_object();
}

namespace {

struct KeyHolder {
  ssh_key key = nullptr;
  ~KeyHolder() {
    if (key) ssh_key_free(key);
  }
};

std::string error_of(ssh_session session) {
  const char* text = ssh_get_error(session);
  return text && *text ? text : "unknown error";
}

// Sets the session up as the profile says and connects it as far as the key exchange.
void connect_session(ssh_session session, const std::string& host, int port, const std::string& user) {
  const unsigned int port_number = static_cast<unsigned int>(port);
  const long timeout = connect_timeout_seconds();
  const int no = 0;
  ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &port_number);
  if (!user.empty()) ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
  // AES-GCM first: the processor does it in hardware, where this library's ChaCha20-Poly1305 takes two passes
  // in software and limits a file transfer to what one core decrypts. The rest as the library's defaults.
  const char* ciphers =
      "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
  ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, ciphers);
  ssh_options_set(session, SSH_OPTIONS_CIPHERS_S_C, ciphers);
  // Only what the profile says: no ~/.ssh/config, no agent, no system known-hosts files.
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  if (ssh_connect(session) != SSH_OK)
    throw ApiError(502, "Could not connect to SSH host " + where_of(host, port) + ": " + error_of(session));
}

HostKey server_key_of(ssh_session session, const std::string& where) {
  KeyHolder server_key;
  if (ssh_get_server_publickey(session, &server_key.key) != SSH_OK)
    throw ApiError(502, "SSH host " + where + " sent no host key");
  char* b64 = nullptr;
  unsigned char* hash = nullptr;
  size_t hash_length = 0;
  if (ssh_pki_export_pubkey_base64(server_key.key, &b64) != SSH_OK ||
      ssh_get_publickey_hash(server_key.key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_length) != 0) {
    if (b64) ssh_string_free_char(b64);
    throw ApiError(502, "The host key of " + where + " could not be read");
  }
  char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hash_length);
  HostKey key{ssh_key_type_to_char(ssh_key_type(server_key.key)), b64, fingerprint ? fingerprint : ""};
  ssh_string_free_char(b64);
  ssh_clean_pubkey_hash(&hash);
  if (fingerprint) ssh_string_free_char(fingerprint);
  return key;
}

struct SessionHolder {
  ssh_session session = ssh_new();
  ~SessionHolder() {
    if (!session) return;
    if (ssh_is_connected(session)) ssh_disconnect(session);
    ssh_free(session);
  }
};

}  // namespace

HostKey fetch_host_key(const std::string& host, int port) {
  SessionHolder holder;
  if (!holder.session) throw ApiError(500, "Could not create an SSH session");
  connect_session(holder.session, host, port, "");
  return server_key_of(holder.session, where_of(host, port));
}

std::unique_ptr<Connection> Connection::open(const Target& target, KnownHosts& known_hosts) {
  // Nothing is sent to a host that there is no secret for.
  if (target.private_key.empty() && target.password.empty())
    throw bad_request("No SSH password or private key is saved for " + target.address());
  std::unique_ptr<Connection> connection(new Connection());
  connection->target_ = target;
  ssh_session session = ssh_new();
  if (!session) throw ApiError(500, "Could not create an SSH session");
  connection->session_ = session;
  connect_session(session, target.host, target.port, target.user);
  // No secret leaves before the user has accepted this server's key.
  known_hosts.verify(target.host, target.port, server_key_of(session, where_of(target.host, target.port)));

  const std::string login = target.address();
  if (!target.private_key.empty()) {
    KeyHolder key;
    const int read = ssh_pki_import_privkey_base64(target.private_key.c_str(),
                                                   target.passphrase.empty() ? nullptr : target.passphrase.c_str(),
                                                   nullptr, nullptr, &key.key);
    if (read != SSH_OK || !key.key)
      throw ApiError(400,
                     target.passphrase.empty()
                         ? "The private key could not be read: it is encrypted (enter its passphrase) or not a "
                           "PEM / OpenSSH private key"
                         : "The private key could not be read: wrong passphrase, or not a PEM / OpenSSH private key");
    if (ssh_userauth_publickey(session, nullptr, key.key) != SSH_AUTH_SUCCESS)
      throw ApiError(401, "SSH key authentication failed for " + login + ": the server did not accept this key");
  } else if (!target.password.empty()) {
    if (ssh_userauth_password(session, nullptr, target.password.c_str()) != SSH_AUTH_SUCCESS)
      throw ApiError(401, "SSH password authentication failed for " + login + ": wrong user name or password");
  } else {
    throw bad_request("No SSH password or private key is saved for " + login);
  }
  return connection;
}

Connection::~Connection() {
  if (session_) {
    if (ssh_is_connected(session_)) ssh_disconnect(session_);
    ssh_free(session_);
  }
}

bool Connection::alive() const { return session_ && ssh_is_connected(session_); }

}  // namespace zorva::ssh
