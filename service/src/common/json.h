#pragma once
// JSON helpers shared by every call handler: one ordered JSON type (row keys keep select-list order),
// tolerant field readers and the error type that carries an HTTP status.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorva {

using Json = nlohmann::ordered_json;

// A failure that becomes `{success:false, error}` with the given HTTP status.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline ApiError bad_request(const std::string& message) { return ApiError(400, message); }
inline ApiError not_found(const std::string& message) { return ApiError(404, message); }

// Nesting deeper than this is refused before any value is built: a deep value would exhaust the stack
// when it is copied, written out or freed.
inline constexpr int kMaxJsonDepth = 256;

class JsonTooDeep : public std::runtime_error {
 public:
  JsonTooDeep() : std::runtime_error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels") {}
};

// Whether the brackets of `text` (outside strings) nest no deeper than `limit`.
bool json_depth_within(std::string_view text, int limit = kMaxJsonDepth);
// Json::parse behind the depth check: throws JsonTooDeep, or Json::parse_error for bad JSON.
Json parse_json_text(std::string_view text);

// Serialises without throwing on invalid UTF-8 (database text may hold any bytes).
std::string dump_json(const Json& value);

// Text field: missing or null gives `fallback`; a number is accepted and written as text; any other
// type is a bad request naming the field.
std::string text_field(const Json& object, const char* key, const std::string& fallback = "");
// Integer field: numbers, or text holding a number (profiles may carry ports as text).
std::int64_t int_field(const Json& object, const char* key, std::int64_t fallback);
bool bool_field(const Json& object, const char* key, bool fallback = false);
// Object field: missing gives an empty object; anything else than an object is a bad request.
const Json& object_field(const Json& object, const char* key);
// A connection profile carried in a body field: missing, null or not an object is a bad request.
const Json& profile_field(const Json& body, const char* key = "connection");
// Text field that must not be empty.
std::string required_text_field(const Json& object, const char* key);

Json failure(const std::string& message);

}  // namespace zorva
