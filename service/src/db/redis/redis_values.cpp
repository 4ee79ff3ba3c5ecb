// The key manager's reads and writes of values: SCAN with each key's type and TTL, a whole value of
// any type read within the limits, and a whole value written in one MULTI so that a failed write
// leaves the old value in place.
#include "db/redis/redis_reply.h"

#include "common/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace zorva::redis {
namespace {

// A value as JSON text, marking `binary` when the bytes had to be escaped.
Json text_value(const std::string& bytes, bool& binary) {
  if (valid_utf8(bytes)) return bytes;
  binary = true;
  return escape_bytes(bytes);
}

Json score_value(const std::string& text) {
  double score = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), score);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(score)) return score;
  return text;  // "inf", "-inf"
}

// JSON text inside a value, read behind the same depth check as request bodies: deeper nesting would
// exhaust the stack of whatever walks it later.
Json parse_value_text(const std::string& text) {
  try {
    return parse_json_text(text);
  } catch (const JsonTooDeep&) {
    throw BadRequest("The value is JSON nested deeper than " + std::to_string(kMaxJsonDepth) +
                     " levels; write it as a string value instead");
  }
}

}  // namespace

std::string element_text(const Json& element) {
  if (element.is_string()) return element.get<std::string>();
  return element.dump();
}

// Items of a list, set or sorted set given as text: a JSON array gives its elements, any other text is
// one element.
Json value_items(const Json& value) {
  if (value.is_array()) return value;
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    try {
      Json parsed = parse_value_text(text);
      if (parsed.is_array()) return parsed;
    } catch (const Json::exception&) {
      // Not JSON (or a number beyond a double): the whole text is the one element.
    }
    return Json::array({text});
  }
  if (value.is_null()) return Json::array();
  return Json::array({value.dump()});
}

Json hash_fields(const Json& value) {
  Json object = value;
  if (value.is_string()) {
    try {
      object = parse_value_text(value.get<std::string>());
    } catch (const Json::exception&) {
      throw BadRequest("A hash value must be a JSON object of field to value");
    }
  }
  if (!object.is_object()) throw BadRequest("A hash value must be a JSON object of field to value");
  if (object.empty()) throw BadRequest("A hash needs at least one field (Redis keeps no empty hashes)");
  return object;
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
    const Json object = hash_fields(value);
    write = {"HSET", key};
    for (auto it = object.begin(); it != object.end(); ++it) {
      write.push_back(it.key());
      write.push_back(element_text(it.value()));
    }
  } else if (type == "list" || type == "set" || type == "zset") {
    Json items = value_items(value);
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

}  // namespace zorva::redis
