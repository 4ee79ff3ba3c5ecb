#pragma once
// The capability of a key-value engine (Redis): the key manager's reads and writes. Keys are bytes;
// replies carry them as text, with `keyHex` where they are not valid UTF-8.
#include "db/connection.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorva {

// How much of one value a read hands back; the rest is left on the server and the reply says so.
struct KeyValueLimits {
  std::size_t max_items = 10000;                   // list items, hash fields, set/zset members
  std::size_t max_string_bytes = 4 * 1024 * 1024;  // string values
};

class KeyValueSession : public DbConnection {
 public:
  static constexpr Capability kCapability = Capability::KeyValue;
  unsigned capabilities() const override { return static_cast<unsigned>(kCapability); }
  virtual nlohmann::ordered_json keys(const std::string& pattern, std::size_t limit) = 0;
  virtual nlohmann::ordered_json get(const std::string& key, const KeyValueLimits& limits = {}) = 0;
  virtual void set(const std::string& key, const std::string& type, const nlohmann::ordered_json& value,
                   std::int64_t ttl_seconds) = 0;
  virtual void expire(const std::string& key, std::int64_t ttl_seconds) = 0;
  virtual bool remove(const std::string& key) = 0;
  virtual void flush() = 0;
  virtual nlohmann::ordered_json info() = 0;
};

namespace key_value {
// Whether the bytes are valid UTF-8 (so they can travel as JSON text unchanged).
bool valid_utf8(const std::string& bytes);
// Shows bytes as text: valid UTF-8 unchanged; otherwise backslashes doubled and every byte outside
// printable ASCII as \xNN.
std::string escape_bytes(const std::string& bytes);
std::string to_hex(const std::string& bytes);
// Throws BadRequest for text that is not an even run of hex digits.
std::string from_hex(const std::string& hex);
}  // namespace key_value

}  // namespace zorva
