// The reply of one exchange as it arrives: the body up to its cap, the final reply's status line and
// headers (an interim 1xx reply's are dropped), and the reason phrase HTTP/2 leaves out.
#include "http_client/http_parts.h"

namespace zorva::http_parts {

std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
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
    exchange->header_index.clear();
    auto first = line.find(' ');
    auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    exchange->status_text = second == std::string::npos ? "" : trim(line.substr(second + 1));
    return bytes;
  }
  auto colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return bytes;
  std::string name = line.substr(0, colon);
  std::string value = trim(line.substr(colon + 1));
  // One look-up per line, so a reply of many headers costs in proportion to their number.
  auto [at, added] = exchange->header_index.try_emplace(lower(name), exchange->headers.size());
  if (added)
    exchange->headers.push_back({name, {value}});
  else
    exchange->headers[at->second].second.push_back(value);
  return bytes;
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

}  // namespace zorva::http_parts
