#pragma once
// Connection passwords in the desktop's Secret Service (gnome-keyring, KWallet): one item per
// (service, account), service "com.zorva.sqlstudio", account = connection id.
#include <optional>
#include <string>

namespace zorva {

class SecretStore {
 public:
  static constexpr const char* kService = "com.zorva.sqlstudio";

  // Each returns the store's own description of a failure, nothing on success.
  std::optional<std::string> open();
  std::optional<std::string> set(const std::string& account, const std::string& secret);
  struct Got {
    std::optional<std::string> value;  // absent entry = nothing, no error
    std::optional<std::string> error;
  };
  Got get(const std::string& account);
  std::optional<std::string> remove(const std::string& account);  // absent entry = success
};

}  // namespace zorva
