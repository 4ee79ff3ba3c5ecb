#include "db/redis/redis_session.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <sstream>
#include <unordered_set>

namespace zorva::redis {
namespace {

using Reply = std::unique_ptr<redisReply, void (*)(void*)>;

timeval to_timeval(int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

std::string reply_text(const redisReply* reply) {
  if (!reply || !reply->str) return "";
  return std::string(reply->str, reply->len);
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string quoted(const std::string& key) { return "\"" + escape_bytes(key) + "\""; }

// A value as JSON text, marking `binary` when the bytes had to be escaped.
Json text_value(const std::string& bytes, bool& binary) {
  if (valid_utf8(bytes)) return bytes;
  binary = true;
  return escape_bytes(bytes);
}

// The text a JSON element stands for when written to Redis: strings as they are, others as JSON.
std::string element_text(const Json& element) {
  if (element.is_string()) return element.get<std::string>();
  return element.dump();
}

Json score_value(const std::string& text) {
  double score = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), score);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(score)) return score;
  return text;  // "inf", "-inf"
}

// Items of a list, set or sorted set given as text: a JSON array gives its elements, any other text is
// one element.
Json items_of(const Json& value) {
  if (value.is_array()) return value;
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    try {
      Json parsed = Json::parse(text);
      if (parsed.is_array()) return parsed;
    } catch (const Json::parse_error&) {
    }
    return Json::array({text});
  }
  if (value.is_null()) return Json::array();
  return Json::array({value.dump()});
}

}  // namespace

bool valid_utf8(const std::string& bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string escape_bytes(const std::string& bytes) {
  if (valid_utf8(bytes)) return bytes;
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 0x0F];
    }
  }
  return out;
}

std::string to_hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0x0F];
  }
  return out;
}

std::string from_hex(const std::string& hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) throw BadRequest("A hex key name must have an even number of digits");
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) throw BadRequest("A hex key name may hold only hex digits");
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::unique_ptr<Session> Session::open(const Target& target) {
  const std::string endpoint = target.host + ":" + std::to_string(target.port);
  if (target.db < 0) throw BadRequest("Database index " + std::to_string(target.db) + " is out of range");
  redisContext* raw = redisConnectWithTimeout(target.host.c_str(), target.port, to_timeval(target.connect_timeout_ms));
  if (!raw) throw ConnectFailed("Cannot connect to Redis at " + endpoint + ": out of memory");
  if (raw->err) {
    std::string reason = raw->errstr;
    redisFree(raw);
    throw ConnectFailed("Cannot connect to Redis at " + endpoint + ": " + reason);
  }
  std::unique_ptr<Session> session(new Session(raw));
  session->endpoint_ = endpoint;
  // The greeting must come back within the connect time-out: a server that is not Redis either
  // answers garbage (protocol error) or nothing.
  redisSetTimeout(raw, to_timeval(target.connect_timeout_ms));
  if (!target.password.empty() || !target.user.empty()) {
    Args auth = target.user.empty() ? Args{"AUTH", target.password} : Args{"AUTH", target.user, target.password};
    Reply reply = session->command(auth, true);
    if (reply->type == REDIS_REPLY_ERROR) throw ConnectFailed("Redis login failed: " + reply_text(reply.get()));
  }
  Reply pong = session->command({"PING"}, true);
  if (pong->type == REDIS_REPLY_ERROR) {
    const std::string text = reply_text(pong.get());
    if (starts_with(text, "NOAUTH") || starts_with(text, "WRONGPASS"))
      throw ConnectFailed("Redis login failed: " + text);
    throw QueryFailed("Redis refused PING: " + text);
  }
  if (target.db != 0) {
    Reply selected = session->command({"SELECT", std::to_string(target.db)}, true);
    if (selected->type == REDIS_REPLY_ERROR) {
      const std::string text = reply_text(selected.get());
      if (text.find("out of range") != std::string::npos)
        throw BadRequest("Database index " + std::to_string(target.db) + " is out of range on this server");
      throw QueryFailed("SELECT " + std::to_string(target.db) + " failed: " + text);
    }
  }
  redisSetTimeout(raw, to_timeval(target.command_timeout_ms));
  return session;
}

Session::~Session() {
  if (context_) redisFree(context_);
}

void Session::fail_io(const std::string& doing) {
  std::string reason = context_->errstr;
  if (context_->err == REDIS_ERR_PROTOCOL)
    throw ConnectFailed("The server at " + endpoint_ + " does not answer as Redis (" + reason + ")");
  if (context_->err == REDIS_ERR_IO &&
      (errno == EAGAIN || errno == EWOULDBLOCK || reason.find("temporarily") != std::string::npos))
    throw ConnectFailed("The server at " + endpoint_ + " did not answer " + doing + " in time");
  if (context_->err == REDIS_ERR_EOF)
    throw ConnectFailed("The server at " + endpoint_ + " closed the connection (" + doing + ")");
  throw ConnectFailed("Redis connection failed (" + doing + "): " + reason);
}

Reply Session::command(const Args& args, bool allow_error) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  void* raw = redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data());
  if (!raw) fail_io(args.front());
  Reply reply(static_cast<redisReply*>(raw), freeReplyObject);
  if (!allow_error && reply->type == REDIS_REPLY_ERROR)
    throw QueryFailed(args.front() + " failed: " + reply_text(reply.get()));
  return reply;
}

void Session::append(const Args& args) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK)
    fail_io(args.front());
}

Reply Session::next_reply() {
  void* raw = nullptr;
  if (redisGetReply(context_, &raw) != REDIS_OK || !raw) fail_io("a pipelined command");
  return Reply(static_cast<redisReply*>(raw), freeReplyObject);
}

std::string Session::version() {
  Reply reply = command({"INFO", "server"});
  std::istringstream lines(reply_text(reply.get()));
  std::string line;
  while (std::getline(lines, line)) {
    if (starts_with(line, "redis_version:")) {
      std::string v = line.substr(14);
      if (!v.empty() && v.back() == '\r') v.pop_back();
      return v;
    }
  }
  return "";
}

Json Session::keys(const std::string& pattern_in, std::size_t limit) {
  const std::string pattern = pattern_in.empty() ? "*" : pattern_in;
  const bool all = pattern == "*";
  std::vector<std::string> found;
  std::unordered_set<std::string> seen;
  std::string cursor = "0";
  do {
    Reply reply = command({"SCAN", cursor, "MATCH", pattern, "COUNT", "1000"});
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2) throw QueryFailed("SCAN gave an unexpected reply");
    cursor = reply_text(reply->element[0]);
    const redisReply* batch = reply->element[1];
    for (std::size_t i = 0; i < batch->elements; ++i) {
      std::string key = reply_text(batch->element[i]);
      if (!seen.insert(key).second) continue;  // SCAN may return a key twice
      if (found.size() < limit) found.push_back(std::move(key));
    }
    // With "*" DBSIZE gives the total, so the scan can stop at the limit; with a pattern the total
    // is the number of matches, which takes the whole scan.
    if (all && found.size() >= limit) break;
  } while (cursor != "0");

  // TYPE and TTL of every key in one round trip.
  for (const auto& key : found) {
    append({"TYPE", key});
    append({"TTL", key});
  }
  Json keys = Json::array();
  for (const auto& key : found) {
    Reply type = next_reply();
    Reply ttl = next_reply();
    const std::string type_name = reply_text(type.get());
    if (type_name == "none" || (ttl->type == REDIS_REPLY_INTEGER && ttl->integer == -2)) continue;  // gone meanwhile
    Json entry = Json::object();
    bool binary = false;
    entry["key"] = text_value(key, binary);
    entry["type"] = type_name;
    entry["ttl"] = ttl->type == REDIS_REPLY_INTEGER ? ttl->integer : -1;
    if (binary) {
      entry["binary"] = true;
      entry["keyHex"] = to_hex(key);
    }
    keys.push_back(std::move(entry));
  }
  std::int64_t total = static_cast<std::int64_t>(seen.size());
  if (all) {
    Reply size = command({"DBSIZE"});
    total = size->integer;
  }
  return Json{{"keys", std::move(keys)}, {"totalCount", total}};
}

Json Session::get(const std::string& key, const ReadLimits& limits) {
  Reply type_reply = command({"TYPE", key});
  const std::string type = reply_text(type_reply.get());
  if (type == "none")
    throw NotFound("Key " + quoted(key) + " does not exist (it may have been deleted or may have expired)");
  Json result = Json::object();
  result["type"] = type;
  bool binary = false;
  std::int64_t total = 0;
  std::size_t shown = 0;
  const std::string max_index = std::to_string(limits.max_items - 1);

  // Members of a hash or set: whole when small, else SCANned up to the limit.
  auto scan_members = [&](const char* whole, const char* scan, bool pairs) {
    std::vector<std::string> items;
    if (static_cast<std::size_t>(total) <= limits.max_items) {
      Reply reply = command({whole, key});
      for (std::size_t i = 0; i < reply->elements; ++i) items.push_back(reply_text(reply->element[i]));
    } else {
      std::string cursor = "0";
      const std::size_t wanted = limits.max_items * (pairs ? 2 : 1);
      do {
        Reply reply = command({scan, key, cursor, "COUNT", "1000"});
        cursor = reply_text(reply->element[0]);
        const redisReply* batch = reply->element[1];
        for (std::size_t i = 0; i < batch->elements && items.size() < wanted; ++i)
          items.push_back(reply_text(batch->element[i]));
      } while (cursor != "0" && items.size() < wanted);
    }
    return items;
  };

  if (type == "string") {
    Reply length = command({"STRLEN", key});
    total = length->integer;
    std::string bytes;
    if (static_cast<std::size_t>(total) > limits.max_string_bytes) {
      Reply part = command({"GETRANGE", key, "0", std::to_string(limits.max_string_bytes - 1)});
      bytes = reply_text(part.get());
      // Cut on a character boundary so the shown text stays valid UTF-8 when the value is.
      for (int dropped = 0; dropped < 3 && !bytes.empty() && !valid_utf8(bytes); ++dropped) bytes.pop_back();
      result["truncated"] = true;
    } else {
      Reply whole = command({"GET", key});
      bytes = reply_text(whole.get());
    }
    result["value"] = text_value(bytes, binary);
    shown = bytes.size();
  } else if (type == "hash") {
    total = command({"HLEN", key})->integer;
    std::vector<std::string> items = scan_members("HGETALL", "HSCAN", true);
    Json object = Json::object();
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
      object[text_value(items[i], binary).get<std::string>()] = text_value(items[i + 1], binary);
    shown = object.size();
    result["value"] = std::move(object);
  } else if (type == "list") {
    total = command({"LLEN", key})->integer;
    Reply range = command({"LRANGE", key, "0", max_index});
    Json items = Json::array();
    for (std::size_t i = 0; i < range->elements; ++i)
      items.push_back(text_value(reply_text(range->element[i]), binary));
    shown = items.size();
    result["value"] = std::move(items);
  } else if (type == "set") {
    total = command({"SCARD", key})->integer;
    Json members = Json::array();
    for (const auto& member : scan_members("SMEMBERS", "SSCAN", false)) members.push_back(text_value(member, binary));
    shown = members.size();
    result["value"] = std::move(members);
  } else if (type == "zset") {
    total = command({"ZCARD", key})->integer;
    Reply range = command({"ZRANGE", key, "0", max_index, "WITHSCORES"});
    Json members = Json::array();
    for (std::size_t i = 0; i + 1 < range->elements; i += 2)
      members.push_back(Json{{"member", text_value(reply_text(range->element[i]), binary)},
                             {"score", score_value(reply_text(range->element[i + 1]))}});
    shown = members.size();
    result["value"] = std::move(members);
  } else {
    throw BadRequest("Keys of type " + type + " cannot be shown here");
  }
  if (binary) result["binary"] = true;
  if (type != "string" && shown < static_cast<std::size_t>(total)) result["truncated"] = true;
  if (result.contains("truncated")) {
    result["total"] = total;
    result["shown"] = shown;
  }
  return result;
}

void Session::set(const std::string& key, const std::string& type, const Json& value, std::int64_t ttl_seconds) {
  if (key.empty()) throw BadRequest("A key name is required");
  const std::string ttl = std::to_string(ttl_seconds);
  if (type == "string") {
    Args args{"SET", key, element_text(value)};
    if (ttl_seconds > 0) args.insert(args.end(), {"EX", ttl});
    command(args);
    return;
  }
  Args write;
  if (type == "hash") {
    Json object = value;
    if (value.is_string()) {
      try {
        object = Json::parse(value.get<std::string>());
      } catch (const Json::parse_error&) {
        throw BadRequest("A hash value must be a JSON object of field to value");
      }
    }
    if (!object.is_object()) throw BadRequest("A hash value must be a JSON object of field to value");
    if (object.empty()) throw BadRequest("A hash needs at least one field (Redis keeps no empty hashes)");
    write = {"HSET", key};
    for (auto it = object.begin(); it != object.end(); ++it) {
      write.push_back(it.key());
      write.push_back(element_text(it.value()));
    }
  } else if (type == "list" || type == "set" || type == "zset") {
    Json items = items_of(value);
    if (items.empty()) throw BadRequest("A " + type + " needs at least one item (Redis keeps no empty " + type + "s)");
    if (type == "zset") {
      write = {"ZADD", key};
      for (const auto& item : items) {
        if (item.is_object() && item.contains("member")) {
          const Json& score = item.contains("score") ? item["score"] : Json(0);
          if (!score.is_number() && !score.is_string()) throw BadRequest("A sorted-set score must be a number");
          write.push_back(score.is_number() ? score.dump() : score.get<std::string>());
          write.push_back(element_text(item["member"]));
        } else {
          write.push_back("0");
          write.push_back(element_text(item));
        }
      }
    } else {
      write = {type == "list" ? "RPUSH" : "SADD", key};
      for (const auto& item : items) write.push_back(element_text(item));
    }
  } else {
    throw BadRequest("Unknown Redis key type '" + type + "' (string, hash, list, set or zset)");
  }
  // The new value replaces the old one whole, whatever its type was.
  append({"MULTI"});
  append({"DEL", key});
  append(write);
  if (ttl_seconds > 0) append({"EXPIRE", key, ttl});
  append({"EXEC"});
  std::string failure;
  const int queued = ttl_seconds > 0 ? 5 : 4;
  Reply exec(nullptr, freeReplyObject);
  for (int i = 0; i < queued; ++i) {
    Reply reply = next_reply();
    if (reply->type == REDIS_REPLY_ERROR && failure.empty()) failure = reply_text(reply.get());
    if (i == queued - 1) exec = std::move(reply);
  }
  if (!failure.empty()) throw QueryFailed("Writing " + quoted(key) + " failed: " + failure);
  if (exec->type == REDIS_REPLY_ARRAY)
    for (std::size_t i = 0; i < exec->elements; ++i)
      if (exec->element[i]->type == REDIS_REPLY_ERROR)
        throw QueryFailed("Writing " + quoted(key) + " failed: " + reply_text(exec->element[i]));
}

void Session::expire(const std::string& key, std::int64_t ttl_seconds) {
  if (ttl_seconds == 0)
    throw BadRequest("A TTL of 0 would delete the key at once; use -1 for no expiry or a positive number of seconds");
  if (ttl_seconds < -1) throw BadRequest("TTL must be -1 (no expiry) or a positive number of seconds");
  if (command({"EXISTS", key})->integer == 0)
    throw NotFound("Key " + quoted(key) + " does not exist (it may have been deleted or may have expired)");
  if (ttl_seconds == -1)
    command({"PERSIST", key});
  else
    command({"EXPIRE", key, std::to_string(ttl_seconds)});
}

bool Session::remove(const std::string& key) { return command({"DEL", key})->integer > 0; }

void Session::flush() { command({"FLUSHDB"}); }

Json Session::info() {
  Reply reply = command({"INFO"});
  const std::string raw = reply_text(reply.get());
  Json info = {{"version", ""}, {"usedMemoryHuman", ""}, {"connectedClients", 0}, {"rawInfo", raw}};
  std::istringstream lines(raw);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    if (name == "redis_version")
      info["version"] = value;
    else if (name == "used_memory_human")
      info["usedMemoryHuman"] = value;
    else if (name == "connected_clients") {
      std::int64_t clients = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), clients);
      info["connectedClients"] = ec == std::errc() ? Json(clients) : Json(value);
    }
  }
  return info;
}

Json Session::databases() {
  Reply reply = command({"INFO", "keyspace"});
  std::istringstream lines(reply_text(reply.get()));
  Json out = Json::array();
  std::string line;
  while (std::getline(lines, line)) {  // "db3:keys=12,expires=0,avg_ttl=0"
    if (!starts_with(line, "db")) continue;
    int index = 0;
    const auto colon = line.find(':');
    auto [end, ec] = std::from_chars(line.data() + 2, line.data() + (colon == std::string::npos ? 2 : colon), index);
    if (ec == std::errc() && end == line.data() + colon) out.push_back(index);
  }
  return out;
}

}  // namespace zorva::redis
