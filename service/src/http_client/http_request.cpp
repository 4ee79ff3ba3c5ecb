// The outgoing request as the front end describes it: headers (each a checked token and a value with
// no line break), query pairs and form-data parts, read and refused before anything is sent.
#include "http_client/http_parts.h"

#include "common/base64.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace zorva::http_parts {

namespace {

bool has_control_break(const std::string& text) { return !header_value_allowed(text); }

}  // namespace

void set_header(std::vector<OutgoingHeader>& headers, const std::string& name, const std::string& value,
                bool credential) {
  std::string key = lower(name);
  headers.erase(
      std::remove_if(headers.begin(), headers.end(), [&](const OutgoingHeader& h) { return lower(h.name) == key; }),
      headers.end());
  headers.push_back({name, value, credential});
}

bool travels_to_other_origins(const std::string& name) {
  static const std::set<std::string> plain = {
      "accept",
      "accept-charset",
      "accept-encoding",
      "accept-language",
      "cache-control",
      "content-type",
      "content-language",
      "pragma",
      "user-agent",
      "if-none-match",
      "if-match",
      "if-modified-since",
      "if-unmodified-since",
      "range",
      "dnt",
  };
  return plain.count(lower(name)) > 0;
}

bool has_header(const std::vector<OutgoingHeader>& headers, const std::string& name) {
  std::string key = lower(name);
  return std::any_of(headers.begin(), headers.end(), [&](const OutgoingHeader& h) { return lower(h.name) == key; });
}

// Reads an object of name → value (values may be numbers or booleans; null is skipped).
std::vector<std::pair<std::string, std::string>> pairs_field(const Json& request, const char* key) {
  std::vector<std::pair<std::string, std::string>> out;
  auto it = request.find(key);
  if (it == request.end() || it->is_null()) return out;
  if (!it->is_object()) throw HttpRequestRefused(std::string("Field '") + key + "' must be an object of name → value");
  for (auto& [name, value] : it->items()) {
    if (value.is_null()) continue;
    out.push_back({name, value.is_string() ? value.get<std::string>() : value.dump()});
  }
  return out;
}

// The enabled rows of `formData`: [{key, value, type: "text"|"file", fileName, contentType, contentBase64, enabled}].
std::vector<FormPart> form_parts(const Json& request) {
  std::vector<FormPart> parts;
  auto it = request.find("formData");
  if (it == request.end() || it->is_null()) return parts;
  if (!it->is_array()) throw HttpRequestRefused("Field 'formData' must be a list of parts");
  for (const auto& row : *it) {
    if (!row.is_object()) throw HttpRequestRefused("Every form-data part must be an object");
    if (row.contains("enabled") && row["enabled"].is_boolean() && !row["enabled"].get<bool>()) continue;
    FormPart part;
    part.name = text_field(row, "key");
    if (part.name.empty()) continue;
    if (has_control_break(part.name))
      throw HttpRequestRefused("A form-data part name holds a line break or NUL, which is not allowed");
    part.file = text_field(row, "type") == "file";
    if (part.file) {
      auto bytes = decode_base64(text_field(row, "contentBase64"), Base64Form::Strict);
      if (!bytes) throw HttpRequestRefused("The file of form-data part '" + part.name + "' is not valid Base64");
      part.data = std::move(*bytes);
      part.file_name = text_field(row, "fileName", "file");
      part.content_type = text_field(row, "contentType");
      if (has_control_break(part.file_name))
        throw HttpRequestRefused("The file name of form-data part '" + part.name +
                                 "' holds a line break or NUL, which is not allowed");
      if (has_control_break(part.content_type))
        throw HttpRequestRefused("The content type of form-data part '" + part.name +
                                 "' holds a line break or NUL, which is not allowed");
    } else {
      part.data = text_field(row, "value");
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace zorva::http_parts

namespace zorva {

bool is_http_token(const std::string& text) {
  if (text.empty()) return false;
  static const std::string extra = "!#$%&'*+-.^_`|~";
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string::npos;
  });
}

bool header_value_allowed(const std::string& value) {
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace zorva
