#include "store/secret_store.h"

#include "store/files.h"

#include <libsecret/secret.h>

#include <iostream>
#include <mutex>

namespace zorva {
namespace fs = std::filesystem;

const std::vector<std::string>& secret_fields() {
  static const std::vector<std::string> fields = {"password", "sshPassword", "sshPrivateKey", "sshPassphrase", "uri"};
  return fields;
}

namespace {

// secrets.json: {"_note": ..., "connections": {id: {field: value}}}, mode 0600.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(fs::path path) : path_(std::move(path)) {
    Json loaded = load_json_store(path_, Json::object());
    if (loaded.contains("connections") && loaded["connections"].is_object()) data_ = loaded["connections"];
  }
  Json load(const std::string& id) override {
    std::lock_guard lock(mutex_);
    auto it = data_.find(id);
    return it == data_.end() ? Json::object() : *it;
  }
  void save(const std::string& id, const std::string&, const Json& secrets) override {
    std::lock_guard lock(mutex_);
    const bool had = data_.contains(id);
    if (secrets.empty()) {
      if (!had) return;
      data_.erase(id);
    } else {
      if (had && data_[id] == secrets) return;
      data_[id] = secrets;
    }
    Json file = Json::object();
    file["_note"] =
        "Connection secrets of zorvasql-backend, kept here because no desktop keyring answered. "
        "Readable by the owner only; do not share this file.";
    file["connections"] = data_;
    write_file_atomic(path_, dump_json(file));
  }
  std::string describe() const override { return "owner-only file " + path_.string(); }
  bool reads_at_once() const override { return true; }

 private:
  fs::path path_;
  std::mutex mutex_;
  Json data_ = Json::object();
};

const SecretSchema* schema() {
  static const SecretSchema value = [] {
    SecretSchema schema{};
    schema.name = "org.zorvasql.Backend.Connection";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"connection-id", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &value;
}

// Keyring first; the file takes over for any write the keyring refuses, and is read as a fallback.
class KeyringSecretStore : public SecretStore {
 public:
  explicit KeyringSecretStore(std::unique_ptr<FileSecretStore> file) : file_(std::move(file)) {}

  Json load(const std::string& id) override {
    {
      std::lock_guard lock(mutex_);
      GError* error = nullptr;
      gchar* text = secret_password_lookup_sync(schema(), nullptr, &error, "connection-id", id.c_str(), nullptr);
      if (error) g_error_free(error);
      if (text) {
        Json value = Json::object();
        try {
          value = parse_json_text(text);
        } catch (const std::exception&) {
        }
        secret_password_free(text);
        if (value.is_object()) return value;
      }
    }
    return file_->load(id);
  }

  void save(const std::string& id, const std::string& label, const Json& secrets) override {
    bool stored = false;
    {
      std::lock_guard lock(mutex_);
      GError* error = nullptr;
      if (secrets.empty()) {
        secret_password_clear_sync(schema(), nullptr, &error, "connection-id", id.c_str(), nullptr);
        stored = error == nullptr;
      } else {
        const std::string text = dump_json(secrets);
        const std::string item_label = "ZorvaSQL connection " + label;
        stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, item_label.c_str(), text.c_str(),
                                            nullptr, &error, "connection-id", id.c_str(), nullptr);
      }
      if (error || !stored) {
        // Never silent: the secrets now live in the owner-only file instead.
        std::cerr << "zorvasql-backend: keyring refused the secrets of " << id << ": "
                  << (error ? error->message : "no reason given") << "; using the owner-only file" << std::endl;
        if (error) g_error_free(error);
        stored = false;
      }
    }
    // Either the keyring holds them and the file must not, or the file takes them.
    file_->save(id, label, stored ? Json::object() : secrets);
  }

  std::string describe() const override { return "desktop keyring (fallback: " + file_->describe() + ")"; }

 private:
  std::mutex mutex_;
  std::unique_ptr<FileSecretStore> file_;
};

bool keyring_answers() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (error) {
    g_error_free(error);
    return false;
  }
  if (service) g_object_unref(service);
  return service != nullptr;
}

}  // namespace

std::unique_ptr<SecretStore> make_secret_store(const fs::path& data_dir, const std::string& mode) {
  auto file = std::make_unique<FileSecretStore>(data_dir / "secrets.json");
  if (mode != "file" && std::getenv("DBUS_SESSION_BUS_ADDRESS") && keyring_answers())
    return std::make_unique<KeyringSecretStore>(std::move(file));
  return file;
}

}  // namespace zorva
