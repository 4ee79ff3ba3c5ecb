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
  unsigned capabilities() const override { return static_cast<unsigned>(Capability::KeyValue); }
  virtual nlohmann::ordered_json keys(const std::string& pattern, std::size_t limit) = 0;
  virtual nlohmann::ordered_json get(const std::string& key, const KeyValueLimits& limits = {}) = 0;
  virtual void set(const std::string& key, const std::string& type, const nlohmann::ordered_json& value,
                   std::int64_t ttl_seconds) = 0;
  virtual void expire(const std::string& key, std::int64_t ttl_seconds) = 0;
  virtual bool remove(const std::string& key) = 0;
  virtual void flush() = 0;
  virtual nlohmann::ordered_json info() = 0;
};

}  // namespace zorva
