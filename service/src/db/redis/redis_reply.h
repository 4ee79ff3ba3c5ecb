#pragma once
// What the Redis session's files share (db/redis/ only): an owned hiredis reply and its text. A key
// named in a message is always shown through escape_bytes, so bytes never reach a message raw.
#include "db/redis/redis_session.h"

#include <hiredis/hiredis.h>

#include <memory>
#include <string>

namespace zorva::redis {

using Reply = std::unique_ptr<redisReply, void (*)(void*)>;

inline std::string reply_text(const redisReply* reply) {
  if (!reply || !reply->str) return "";
  return std::string(reply->str, reply->len);
}

inline bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A key as a message shows it: in double quotes, its bytes escaped.
inline std::string quoted(const std::string& key) { return "\"" + escape_bytes(key) + "\""; }

}  // namespace zorva::redis
