#pragma once
// A key-value session on one Redis server: connect (with a time-out), AUTH, SELECT, then the key
// manager's operations. Values come back as JSON; bytes that are not valid UTF-8 are escaped and
// the reply marks them `binary` so that callers never write them back as text.
#include "db/errors.h"
#include "db/key_value.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace zorva::redis {

using Json = nlohmann::ordered_json;

// Where and how to log in. `user` empty = the password alone (requirepass); both = an ACL user.
struct Target {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string user;
  std::string password;
  int db = 0;
  int connect_timeout_ms = 5000;
  int command_timeout_ms = 30000;
};

// Failures are the service's domain errors (db/errors.h): bad input, a key not found, a failed connect
// or login, a command the server refused.

// Limits on what one read brings back; a larger value is cut and the reply says so.
using ReadLimits = KeyValueLimits;

class Session : public KeyValueSession {
 public:
  static std::unique_ptr<Session> open(const Target& target);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string engine() const override { return "redis"; }
  std::string version() override;
  // The database indexes that hold keys (INFO keyspace).
  Json databases() override;
  // SCAN MATCH pattern up to `limit` keys, with TYPE and TTL of each (pipelined).
  // {keys:[{key,type,ttl[,binary,keyHex]}], totalCount}
  Json keys(const std::string& pattern, std::size_t limit) override;
  // {type, value[, binary][, truncated, total]}
  Json get(const std::string& key, const ReadLimits& limits = {}) override;
  // Writes the whole value of a key of the given type (replacing what was there), then its TTL.
  void set(const std::string& key, const std::string& type, const Json& value, std::int64_t ttl_seconds) override;
  // -1 removes the expiry, > 0 sets it; anything else is refused.
  void expire(const std::string& key, std::int64_t ttl_seconds) override;
  bool remove(const std::string& key) override;
  void flush() override;
  Json info() override;

 private:
  explicit Session(redisContext* context) : context_(context) {}
  using Args = std::vector<std::string>;
  // One command; throws on I/O failure and (unless `allow_error`) on an error reply.
  std::unique_ptr<redisReply, void (*)(void*)> command(const Args& args, bool allow_error = false);
  void append(const Args& args);
  std::unique_ptr<redisReply, void (*)(void*)> next_reply();
  [[noreturn]] void fail_io(const std::string& doing);

  redisContext* context_;
  std::string endpoint_;
};

// A value given for a write, read as the key manager writes it: a list, set or sorted set from a JSON
// array (its elements) or any other text (one element); a hash from a JSON object or its text. JSON text
// is read behind the depth limit of request bodies. Throws BadRequest for a hash that is not an object.
Json value_items(const Json& value);
Json hash_fields(const Json& value);
// The text an element is written to Redis as: strings as they are, other values as JSON.
std::string element_text(const Json& element);

// The key manager's bytes-as-text helpers (db/key_value.h).
using key_value::escape_bytes;
using key_value::from_hex;
using key_value::to_hex;
using key_value::valid_utf8;

}  // namespace zorva::redis
