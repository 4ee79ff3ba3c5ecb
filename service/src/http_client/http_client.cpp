#include "http_client/http_client.h"

#include "common/base64.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zorva {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
};

struct EasyHandle {
  CURL* curl = curl_easy_init();
  ~EasyHandle() { curl_easy_cleanup(curl); }
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return "";
  std::string out = text;
  curl_free(text);
  return out;
}

// Scheme, host and port of an absolute URL, lower-cased: two URLs with the same origin may share
// credentials across a redirect.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

Origin origin_of(CURLU* url) {
  Origin origin;
  origin.scheme = lower(url_part(url, CURLUPART_SCHEME));
  origin.host = lower(url_part(url, CURLUPART_HOST));
  char* port = nullptr;
  if (curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
    origin.port = port;
    curl_free(port);
  }
  return origin;
}

void require_web_scheme(CURLU* url) {
  std::string scheme = lower(url_part(url, CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https")
    throw HttpRequestRefused("Only http:// and https:// URLs can be requested (got " + scheme + "://)");
}

std::string escape(CURL* curl, const std::string& text) {
  char* out = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
  std::string result = out ? out : "";
  curl_free(out);
  return result;
}

// The standard reason phrase; HTTP/2 replies carry none.
std::string reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 418:
      return "I'm a Teapot";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

// What one hop of the exchange collected.
struct Exchange {
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
  std::string status_text;
  std::vector<std::pair<std::string, std::vector<std::string>>> headers;  // in arrival order
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t bytes = size * count;
  if (exchange->body.size() + bytes > exchange->cap) {
    exchange->over_cap = true;
    return 0;  // makes libcurl stop with a write error
  }
  exchange->body.append(data, bytes);
  return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t bytes = size * count;
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (an interim 1xx reply came first): only the final reply's headers count.
    exchange->headers.clear();
    auto first = line.find(' ');
    auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    exchange->status_text = second == std::string::npos ? "" : trim(line.substr(second + 1));
    return bytes;
  }
  auto colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return bytes;
  std::string name = line.substr(0, colon);
  std::string value = trim(line.substr(colon + 1));
  std::string key = lower(name);
  for (auto& [existing, values] : exchange->headers) {
    if (lower(existing) == key) {
      values.push_back(value);
      return bytes;
    }
  }
  exchange->headers.push_back({name, {value}});
  return bytes;
}

// One header the request will carry, with whether it must stay with the first origin.
struct OutgoingHeader {
  std::string name, value;
  bool credential = false;
};

void set_header(std::vector<OutgoingHeader>& headers, const std::string& name, const std::string& value,
                bool credential) {
  std::string key = lower(name);
  headers.erase(
      std::remove_if(headers.begin(), headers.end(), [&](const OutgoingHeader& h) { return lower(h.name) == key; }),
      headers.end());
  headers.push_back({name, value, credential});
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

struct MimeHandle {
  curl_mime* mime = nullptr;
  ~MimeHandle() {
    if (mime) curl_mime_free(mime);
  }
};

// One part of a multipart/form-data body: text, or a file's bytes with its name and type.
struct FormPart {
  std::string name;
  std::string data;
  bool file = false;
  std::string file_name;
  std::string content_type;
};

bool has_control_break(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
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

// A fresh MIME body for one hop: libcurl reads a MIME body as it sends it, so a body that went out
// on an earlier hop (a 307 or 308) is never handed to the next one.
void build_mime(CURL* curl, MimeHandle& handle, const std::vector<FormPart>& parts) {
  handle.mime = curl_mime_init(curl);
  if (!handle.mime) throw std::runtime_error("Could not build the form-data body");
  for (const auto& p : parts) {
    curl_mimepart* part = curl_mime_addpart(handle.mime);
    curl_mime_name(part, p.name.c_str());
    curl_mime_data(part, p.data.data(), p.data.size());
    if (p.file) {
      curl_mime_filename(part, p.file_name.c_str());
      curl_mime_type(part, p.content_type.empty() ? "application/octet-stream" : p.content_type.c_str());
    }
  }
}

Json failure_reply(const std::string& error, double time_ms) {
  return Json{{"success", false},
              {"status", 0},
              {"statusText", ""},
              {"headers", Json::object()},
              {"body", ""},
              {"contentType", ""},
              {"timeMs", static_cast<long long>(time_ms + 0.5)},
              {"sizeBytes", 0},
              {"error", error}};
}

}  // namespace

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

Json execute_http_request(const Json& request, const HttpClientLimits& limits) {
  global_init();
  if (!request.is_object()) throw HttpRequestRefused("The request must be a JSON object");

  std::string method = text_field(request, "method", "GET");
  if (method.empty()) method = "GET";
  if (!is_http_token(method)) throw HttpRequestRefused("Invalid HTTP method: " + method);

  std::string url_text = trim(text_field(request, "url"));
  if (url_text.empty()) throw HttpRequestRefused("Please enter a target URL");

  EasyHandle easy;
  if (!easy.curl) throw std::runtime_error("Could not start the HTTP client");

  UrlHandle url;
  if (CURLUcode rc = curl_url_set(url.url, CURLUPART_URL, url_text.c_str(), 0); rc != CURLUE_OK) {
    if (rc == CURLUE_BAD_SCHEME || rc == CURLUE_UNSUPPORTED_SCHEME)
      throw HttpRequestRefused("Only http:// and https:// URLs can be requested");
    throw HttpRequestRefused(std::string("Invalid URL: ") + curl_url_strerror(rc));
  }
  require_web_scheme(url.url);

  std::string auth_type = lower(text_field(request, "authType", "none"));
  std::string api_key_name = trim(text_field(request, "apiKeyHeader"));
  std::string api_key_value = text_field(request, "apiKeyValue");
  bool api_key_in_query = lower(text_field(request, "apiKeyType")) == "query";

  auto query = pairs_field(request, "queryParams");
  if (auth_type == "apikey" && api_key_in_query && !api_key_name.empty())
    query.push_back({api_key_name, api_key_value});
  for (const auto& [name, value] : query) {
    std::string pair = escape(easy.curl, name) + "=" + escape(easy.curl, value);
    curl_url_set(url.url, CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY);
  }

  std::vector<OutgoingHeader> headers;
  for (const auto& [raw_name, value] : pairs_field(request, "headers")) {
    std::string name = trim(raw_name);
    if (name.empty()) continue;
    if (!is_http_token(name)) throw HttpRequestRefused("Invalid header name: " + name);
    if (!header_value_allowed(value))
      throw HttpRequestRefused("Header '" + name + "' holds a line break, which is not allowed");
    std::string key = lower(name);
    bool credential = key == "authorization" || key == "proxy-authorization" || key == "cookie";
    set_header(headers, name, value, credential);
  }

  if (auth_type == "bearer") {
    std::string token = text_field(request, "authBearer");
    if (!token.empty()) set_header(headers, "Authorization", "Bearer " + token, true);
  } else if (auth_type == "basic") {
    std::string credentials = text_field(request, "authBasicUser") + ":" + text_field(request, "authBasicPass");
    set_header(headers, "Authorization", "Basic " + base64_encode(credentials), true);
  } else if (auth_type == "apikey" && !api_key_in_query && !api_key_name.empty()) {
    if (!is_http_token(api_key_name)) throw HttpRequestRefused("Invalid API key header name: " + api_key_name);
    set_header(headers, api_key_name, api_key_value, true);
  }
  for (const auto& h : headers)
    if (!header_value_allowed(h.value))
      throw HttpRequestRefused("Header '" + h.name + "' holds a line break, which is not allowed");

  std::string body_type = lower(text_field(request, "bodyType", "none"));
  std::string body = text_field(request, "body");
  std::string upper_method = method;
  std::transform(upper_method.begin(), upper_method.end(), upper_method.begin(), ::toupper);
  bool send_body = body_type != "none" && upper_method != "GET" && upper_method != "HEAD";
  std::vector<FormPart> parts;
  if (body_type == "form-data") {
    parts = form_parts(request);
  } else if (body_type == "binary") {
    auto bytes = decode_base64(text_field(request, "bodyBase64"), Base64Form::Strict);
    if (!bytes) throw HttpRequestRefused("The binary body is not valid Base64");
    body = std::move(*bytes);
  }
  std::size_t upload = body_type == "form-data" ? 0 : body.size();
  for (const auto& p : parts) upload += p.data.size() + p.name.size();
  if (send_body && upload > limits.max_upload_bytes)
    throw HttpRequestRefused("The request body is larger than the upload limit of " +
                             std::to_string(limits.max_upload_bytes / (1024 * 1024)) + " MB");
  if (send_body && body_type == "form-data") {
    // libcurl writes the multipart Content-Type with its boundary; one of the caller's would lack it.
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [](const OutgoingHeader& h) { return lower(h.name) == "content-type"; }),
                  headers.end());
  } else if (send_body && !has_header(headers, "Content-Type")) {
    const std::string file_type = text_field(request, "contentType");
    if (!header_value_allowed(file_type))
      throw HttpRequestRefused("The file's content type holds a line break, which is not allowed");
    if (body_type == "json")
      headers.push_back({"Content-Type", "application/json", false});
    else if (body_type == "binary")
      headers.push_back({"Content-Type", file_type.empty() ? "application/octet-stream" : file_type, false});
    else if (body_type == "x-www-form-urlencoded")
      headers.push_back({"Content-Type", "application/x-www-form-urlencoded", false});
    else
      headers.push_back({"Content-Type", "text/plain", false});
  }

  long timeout_ms = static_cast<long>(int_field(request, "timeoutMs", 0));
  if (timeout_ms <= 0) timeout_ms = limits.default_timeout_ms;
  bool insecure = bool_field(request, "insecureSSL", false);
  bool follow = bool_field(request, "followRedirects", true);

  auto started = std::chrono::steady_clock::now();
  auto elapsed_ms = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  };
  auto deadline = started + std::chrono::milliseconds(timeout_ms);

  Origin first_origin = origin_of(url.url);
  bool keep_credentials = true;
  std::string current_url = url_part(url.url, CURLUPART_URL);
  int redirects = 0;

  for (;;) {
    curl_easy_reset(easy.curl);
    Exchange exchange;
    exchange.cap = limits.max_body_bytes;
    char error_text[CURL_ERROR_SIZE] = {0};

    HeaderList list;
    for (const auto& h : headers) {
      if (h.credential && !keep_credentials) continue;
      // "Name;" sends a header with an empty value; "Name:" would remove it.
      list.add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    // Only the caller's headers: no "Expect: 100-continue" round trip on larger bodies.
    if (!has_header(headers, "Expect")) list.add("Expect:");

    auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (remaining <= 0)
      return failure_reply("Request timed out after " + std::to_string(timeout_ms) + " ms", elapsed_ms());

    CURL* c = easy.curl;
    curl_easy_setopt(c, CURLOPT_URL, current_url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed below, hop by hop
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // advertise and decode gzip, deflate, br
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "ZorvaSQL-Studio");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, insecure ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, insecure ? 0L : 2L);
    MimeHandle mime;
    if (upper_method == "HEAD") {
      curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
      if (send_body && body_type == "form-data") {
        build_mime(c, mime, parts);
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.mime);
      } else if (send_body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
      }
      if (upper_method != "GET" || send_body) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    CURLcode rc = curl_easy_perform(c);
    if (exchange.over_cap) {
      return failure_reply("Response body is larger than the limit of " +
                               std::to_string(limits.max_body_bytes / (1024 * 1024)) + " MB; the transfer was stopped",
                           elapsed_ms());
    }
    if (rc != CURLE_OK) {
      std::string detail = error_text[0] ? error_text : curl_easy_strerror(rc);
      if (rc == CURLE_OPERATION_TIMEDOUT)
        detail = "Request timed out after " + std::to_string(timeout_ms) + " ms (" + detail + ")";
      return failure_reply(detail, elapsed_ms());
    }

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location;

    if (follow && redirect) {
      if (++redirects > limits.max_redirects)
        return failure_reply("Too many redirects (more than " + std::to_string(limits.max_redirects) + ")",
                             elapsed_ms());
      UrlHandle next;
      if (curl_url_set(next.url, CURLUPART_URL, location, 0) != CURLUE_OK)
        return failure_reply(std::string("The server redirected to an invalid URL: ") + location, elapsed_ms());
      std::string scheme = lower(url_part(next.url, CURLUPART_SCHEME));
      if (scheme != "http" && scheme != "https")
        return failure_reply("Redirect to " + scheme + ":// refused: only http:// and https:// are followed",
                             elapsed_ms());
      // Credentials stay with the origin they were given for.
      if (!(origin_of(next.url) == first_origin)) keep_credentials = false;
      if (status == 303 || ((status == 301 || status == 302) && upper_method == "POST")) {
        if (upper_method != "HEAD") {
          method = upper_method = "GET";
          send_body = false;
          headers.erase(std::remove_if(headers.begin(), headers.end(),
                                       [](const OutgoingHeader& h) { return lower(h.name) == "content-type"; }),
                        headers.end());
        }
      }
      current_url = url_part(next.url, CURLUPART_URL);
      continue;
    }

    char* content_type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type);
    Json header_json = Json::object();
    for (const auto& [name, values] : exchange.headers) header_json[name] = values;
    std::string status_text = exchange.status_text.empty() ? reason_phrase(status) : exchange.status_text;
    std::size_t size = exchange.body.size();
    return Json{{"success", true},
                {"status", status},
                {"statusText", status_text},
                {"headers", header_json},
                {"body", std::move(exchange.body)},
                {"contentType", content_type ? content_type : ""},
                {"timeMs", static_cast<long long>(elapsed_ms() + 0.5)},
                {"sizeBytes", size},
                {"url", current_url}};
  }
}

}  // namespace zorva
