#pragma once
// Reading connection export files of the Navicat database tool (.ncx XML, or the same list as JSON)
// into our connection profiles. Pure: no files, no network; the route saves what this returns.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorva::navicat {

using Json = nlohmann::ordered_json;

// The parameters Navicat uses to encrypt the passwords it stores. They are the same for every
// Navicat installation, which makes them a built-in key: we never compile them in, they come
// from a setting (see load_cipher_settings). Any part left empty disables that cipher.
struct CipherSettings {
  std::string aes_key;        // 16 bytes of text (newer exports, AES-128-CBC)
  std::string aes_iv;         // 16 bytes of text
  std::string blowfish_seed;  // text whose SHA-1 is the Blowfish key (older exports)
  bool any() const { return (aes_key.size() == 16 && aes_iv.size() == 16) || !blowfish_seed.empty(); }
};

// Reads the settings from the environment, else from `navicat-cipher.json` in the data folder.
// Returns nullopt when neither configures a usable cipher. Throws std::runtime_error for a
// settings file that exists but cannot be read as the expected JSON object.
std::optional<CipherSettings> load_cipher_settings(const std::filesystem::path& data_dir);

// Decrypts one stored password (hex text). nullopt when no configured cipher yields valid text.
std::optional<std::string> decrypt_password(const std::string& hex, const CipherSettings& cipher);

struct ImportResult {
  std::vector<Json> profiles;         // new profiles, without ids, in file order
  std::vector<std::string> skipped;   // "<name> (<kind>)" of connections of kinds we do not support
  std::vector<std::string> warnings;  // things the user should know (passwords not recovered, key files)
  int passwords_found = 0;            // stored passwords seen in the file
  int passwords_recovered = 0;        // of those, recovered into the profiles
};

// A text that is not a Navicat connection list; the message is shown to the user as it stands.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the text. With no cipher the profiles carry no passwords and a warning says so.
ImportResult parse_connections(const std::string& content, const CipherSettings* cipher);

// Our engine id for a Navicat connection kind ("MYSQL", "POSTGRESQL", ...), or "" when unsupported.
std::string map_kind(const std::string& navicat_kind);

}  // namespace zorva::navicat
