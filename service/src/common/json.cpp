#include "common/json.h"

#include <charconv>

namespace zorva {

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Json parse_json_text(std::string_view text) {
  if (!json_depth_within(text)) throw JsonTooDeep();
  return Json::parse(text);
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string text_field(const Json& object, const char* key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_number()) return it->dump();
  throw bad_request(std::string("Field '") + key + "' must be text");
}

std::int64_t int_field(const Json& object, const char* key, std::int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    if (text.empty()) return fallback;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return value;
  }
  throw bad_request(std::string("Field '") + key + "' must be a number");
}

bool bool_field(const Json& object, const char* key, bool fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return *it == "true" || *it == "1";
  throw bad_request(std::string("Field '") + key + "' must be true or false");
}

const Json& object_field(const Json& object, const char* key) {
  static const Json empty = Json::object();
  if (!object.is_object()) return empty;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return empty;
  if (!it->is_object()) throw bad_request(std::string("Field '") + key + "' must be an object");
  return *it;
}

Json failure(const std::string& message) {
  Json reply = Json::object();
  reply["success"] = false;
  reply["error"] = message.empty() ? std::string("Unknown error") : message;
  return reply;
}

const Json& profile_field(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null())
    throw bad_request(std::string("Field '") + key + "' (the connection profile) is required");
  if (!it->is_object()) throw bad_request(std::string("Field '") + key + "' must be a connection profile object");
  return *it;
}

std::string required_text_field(const Json& object, const char* key) {
  std::string value = text_field(object, key);
  if (value.empty()) throw bad_request(std::string("Field '") + key + "' is required");
  return value;
}

}  // namespace zorva
