#include "db/mongo/extended_json.h"

#include "common/json.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <string>

namespace zorva::mongo {
namespace {

// Dates from 1970 up to the end of 9999 are written as ISO text, as relaxed Extended JSON does.
constexpr std::int64_t kLastIsoMillis = 253402300799999;

std::string iso_date(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return out;
}

// Any value in libbson's canonical Extended JSON form.
Json canonical(const bson_iter_t* iter) {
  bson_t one = BSON_INITIALIZER;
  bson_append_iter(&one, "v", 1, iter);
  std::size_t length = 0;
  char* text = bson_as_canonical_extended_json(&one, &length);
  bson_destroy(&one);
  if (text == nullptr) return Json();
  Json parsed = Json::parse(std::string_view(text, length), nullptr, false);
  bson_free(text);
  return parsed.is_object() && parsed.contains("v") ? parsed["v"] : Json();
}

Json container_to_json(const bson_iter_t* iter, bool array, int depth);

// `depth` counts the containers around the value, the outer document included.
Json value_at(const bson_iter_t* iter, int depth) {
  switch (bson_iter_type(iter)) {
    case BSON_TYPE_DOCUMENT:
      return container_to_json(iter, false, depth);
    case BSON_TYPE_ARRAY:
      return container_to_json(iter, true, depth);
    case BSON_TYPE_UTF8: {
      std::uint32_t length = 0;
      const char* text = bson_iter_utf8(iter, &length);
      return std::string(text, length);
    }
    case BSON_TYPE_INT32:
      return bson_iter_int32(iter);
    case BSON_TYPE_INT64:
      return Json{{"$numberLong", std::to_string(bson_iter_int64(iter))}};
    case BSON_TYPE_DOUBLE: {
      const double d = bson_iter_double(iter);
      if (std::isfinite(d)) return d;
      return canonical(iter);
    }
    case BSON_TYPE_BOOL:
      return bson_iter_bool(iter);
    case BSON_TYPE_NULL:
      return nullptr;
    case BSON_TYPE_OID: {
      char hex[25];
      bson_oid_to_string(bson_iter_oid(iter), hex);
      return Json{{"$oid", std::string(hex)}};
    }
    case BSON_TYPE_DATE_TIME: {
      const std::int64_t ms = bson_iter_date_time(iter);
      if (ms >= 0 && ms <= kLastIsoMillis) return Json{{"$date", iso_date(ms)}};
      return Json{{"$date", Json{{"$numberLong", std::to_string(ms)}}}};
    }
    default:
      return canonical(iter);
  }
}

// A server may send documents nested far deeper than any JSON the service reads; converting one level
// per call, such a document would exhaust the stack.
Json container_to_json(const bson_iter_t* iter, bool array, int depth) {
  if (depth >= kMaxJsonDepth) throw DocumentTooDeep();
  bson_iter_t child;
  Json out = array ? Json::array() : Json::object();
  if (!bson_iter_recurse(iter, &child)) return out;
  while (bson_iter_next(&child)) {
    if (array)
      out.push_back(value_at(&child, depth + 1));
    else
      out[bson_iter_key(&child)] = value_at(&child, depth + 1);
  }
  return out;
}

// The first key that stands twice in one document (at any depth), if one does. A document with a
// repeated key can't be shown or edited as a JSON object without losing one of its values.
std::optional<std::string> repeated_key(const bson_t* doc) {
  bson_iter_t iter;
  if (!bson_iter_init(&iter, doc)) return std::nullopt;
  std::set<std::string> seen;
  while (bson_iter_next(&iter)) {
    if (!seen.insert(std::string(bson_iter_key(&iter), bson_iter_key_len(&iter))).second) return bson_iter_key(&iter);
    if (BSON_ITER_HOLDS_DOCUMENT(&iter) || BSON_ITER_HOLDS_ARRAY(&iter)) {
      std::uint32_t length = 0;
      const std::uint8_t* data = nullptr;
      if (BSON_ITER_HOLDS_DOCUMENT(&iter))
        bson_iter_document(&iter, &length, &data);
      else
        bson_iter_array(&iter, &length, &data);
      bson_t child;
      if (data != nullptr && bson_init_static(&child, data, length)) {
        if (auto inner = repeated_key(&child)) return inner;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

DocumentTooDeep::DocumentTooDeep()
    : std::runtime_error("The server sent a document nested deeper than " + std::to_string(kMaxJsonDepth) +
                         " levels; it can't be shown") {}

Json value_to_json(const bson_iter_t* iter) { return value_at(iter, 0); }

Json to_json(const bson_t* document) {
  Json out = Json::object();
  bson_iter_t iter;
  if (!bson_iter_init(&iter, document)) return out;
  while (bson_iter_next(&iter)) out[bson_iter_key(&iter)] = value_at(&iter, 1);
  return out;
}

BsonPtr parse_document(std::string_view text, const std::string& what, bool blank_is_empty) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    if (blank_is_empty) return BsonPtr(bson_new());
    throw JsonSyntaxError("The " + what + " is empty");
  }
  if (text[first] != '{') throw JsonSyntaxError("Invalid JSON in " + what + ": expected a JSON object");
  // One document and nothing after it: the reader would otherwise take the first and drop the rest.
  bson_json_reader_t* reader = bson_json_data_reader_new(false, 0);
  bson_json_data_reader_ingest(reader, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  BsonPtr doc(bson_new());
  bson_error_t error{};
  const int first_read = bson_json_reader_read(reader, doc.get(), &error);
  std::string problem;
  if (first_read < 0) {
    problem = error.message;
  } else if (first_read == 0) {
    problem = "incomplete JSON object";
  } else {
    bson_t extra = BSON_INITIALIZER;
    bson_error_t extra_error{};
    if (bson_json_reader_read(reader, &extra, &extra_error) != 0) problem = "unexpected text after the JSON object";
    bson_destroy(&extra);
  }
  bson_json_reader_destroy(reader);
  if (problem.empty()) {
    if (const auto key = repeated_key(doc.get())) problem = "the key \"" + *key + "\" appears twice in one object";
  }
  if (!problem.empty()) throw JsonSyntaxError("Invalid JSON in " + what + ": " + problem);
  return doc;
}

BsonPtr document_with(const std::string& key, const Json& value) {
  Json wrapper = Json::object();
  wrapper[key] = value;
  return parse_document(wrapper.dump(), "value of " + key, false);
}

}  // namespace zorva::mongo
