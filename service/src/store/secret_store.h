#pragma once
// Where connection secrets live at rest: the desktop keyring (libsecret) when one answers, else an
// owner-only file beside the stores. Never in connections.json.
#include "common/json.h"

#include <filesystem>
#include <memory>
#include <string>

namespace zorva {

// The profile fields that are secrets.
const std::vector<std::string>& secret_fields();

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret fields saved for a connection id (an empty object when none).
  virtual Json load(const std::string& id) = 0;
  // Saves the secret fields (an empty object removes them).
  virtual void save(const std::string& id, const std::string& label, const Json& secrets) = 0;
  virtual std::string describe() const = 0;
  // Whether a read answers at once (a file does; a keyring may wait for its unlock prompt).
  virtual bool reads_at_once() const { return false; }
};

// `mode`: "file" forces the file; anything else tries the keyring first.
std::unique_ptr<SecretStore> make_secret_store(const std::filesystem::path& data_dir, const std::string& mode);

}  // namespace zorva
