#include "ssh/ssh_client.h"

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

void KnownHosts::verify(const std::string& host, int port, const std::string& type, const std::string& key_base64,
                        const std::string& fingerprint) {
  std::string name = host;
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  name = "[" + name + "]:" + std::to_string(port);
  std::lock_guard lock(mutex_);
  Json known = load_json_store(file_, Json::object());
  auto it = known.find(name);
  if (it != known.end() && it->is_object()) {
    if (text_field(*it, "type") == type && text_field(*it, "key") == key_base64) return;
    throw ApiError(502, "The SSH host key of " + host + ":" + std::to_string(port) +
                            " has changed (the server now shows " + type + " " + fingerprint +
                            ", not the key recorded at first contact). The connection was refused: someone may be "
                            "intercepting it. If the server's key was changed on purpose, remove the entry " +
                            name + " from " + file_.string() + ".");
  }
  known[name] = Json{{"type", type}, {"key", key_base64}, {"fingerprint", fingerprint}, {"added", iso_now()}};
  write_file_atomic(file_, known.dump(2) + "\n");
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

}  // namespace

std::unique_ptr<Connection> Connection::open(const Target& target, KnownHosts& known_hosts) {
  // Nothing is sent to a host that there is no secret for (not even a first contact that records its key).
  if (target.private_key.empty() && target.password.empty())
    throw bad_request("No SSH password or private key is saved for " + target.address());
  std::unique_ptr<Connection> connection(new Connection());
  connection->target_ = target;
  ssh_session session = ssh_new();
  if (!session) throw ApiError(500, "Could not create an SSH session");
  connection->session_ = session;
  const unsigned int port = static_cast<unsigned int>(target.port);
  const long timeout = connect_timeout_seconds();
  const int no = 0;
  ssh_options_set(session, SSH_OPTIONS_HOST, target.host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session, SSH_OPTIONS_USER, target.user.c_str());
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
  const std::string where = target.host + ":" + std::to_string(target.port);
  if (ssh_connect(session) != SSH_OK)
    throw ApiError(502, "Could not connect to SSH host " + where + ": " + error_of(session));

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
  const std::string key_text = b64, fingerprint_text = fingerprint ? fingerprint : "";
  ssh_string_free_char(b64);
  ssh_clean_pubkey_hash(&hash);
  if (fingerprint) ssh_string_free_char(fingerprint);
  known_hosts.verify(target.host, target.port, ssh_key_type_to_char(ssh_key_type(server_key.key)), key_text,
                     fingerprint_text);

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
