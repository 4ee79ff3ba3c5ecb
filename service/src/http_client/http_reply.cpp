// The reply of one exchange as it arrives: the body up to its cap, the final reply's status line and
// headers (an interim 1xx reply's are dropped), and the reason phrase HTTP/2 leaves out.
#include "common/base64.h"
#include "common/utf8.h"
#include "http_client/http_parts.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace zorva::http_parts {

namespace {

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The `charset` parameter of a content type, lower-cased and unquoted; "" when there is none.
std::string charset_of(const std::string& content_type) {
  const std::string type = lower(content_type);
  for (std::size_t at = type.find(';'); at != std::string::npos; at = type.find(';', at + 1)) {
    std::string param = trim(type.substr(at + 1, type.find(';', at + 1) - at - 1));
    if (param.rfind("charset", 0) != 0) continue;
    param = trim(param.substr(7));
    if (param.empty() || param[0] != '=') continue;
    param = trim(param.substr(1));
    if (param.size() >= 2 && param.front() == '"' && param.back() == '"') param = param.substr(1, param.size() - 2);
    return param;
  }
  return "";
}

// Labels that browsers read as windows-1252 (Latin-1 with printable characters in 0x80-0x9F).
bool is_latin1_label(const std::string& charset) {
  static const char* const labels[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591",     "latin1",
                                       "l1",         "cp819",     "ibm819",     "iso-ir-100",   "csisolatin1",
                                       "us-ascii",   "ascii",     "cp1252",     "windows-1252", "x-cp1252"};
  for (const char* label : labels)
    if (charset == label) return true;
  return false;
}

std::string from_windows_1252(std::string_view bytes) {
  // 0x80-0x9F; the five unassigned ones stay the C1 control of the same number, as browsers show them.
  static const std::uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) append_utf8(out, c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c);
  return out;
}

// Through the system's converter; none when it does not know the charset or the bytes are not text in it.
std::optional<std::string> through_iconv(const std::string& charset, std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t done = 0;
  bool ok = true;
  while (in_left > 0) {
    char* to = out.data() + done;
    std::size_t to_left = out.size() - done;
    const std::size_t rc = iconv(cd, &in, &in_left, &to, &to_left);
    done = out.size() - to_left;
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ or EINVAL: not text in that charset
    break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(done);
  if (!text::valid_utf8(out)) return std::nullopt;
  return out;
}

// Bytes as text: valid UTF-8 kept, every byte that is not part of a sequence shown as U+FFFD.
std::string lossy_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = static_cast<unsigned char>(bytes[i]) < 0x80 ? 1 : text::decode_at(bytes, i).length;
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace

void put_body(Json& reply, std::string bytes, const std::string& content_type) {
  const std::string charset = charset_of(content_type);
  std::optional<std::string> text;
  bool exact = false;
  if (is_latin1_label(charset)) {
    text = from_windows_1252(bytes);
  } else if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
    text = through_iconv(charset, bytes);
  }
  if (!text && text::valid_utf8(bytes)) exact = true;  // UTF-8, said or not
  reply["sizeBytes"] = bytes.size();
  if (exact) {
    reply["body"] = std::move(bytes);
    return;
  }
  if (text) {
    reply["body"] = std::move(*text);
  } else {
    // Not text: the view gets the first bytes as text, and the bytes go as they are.
    reply["body"] = lossy_text(std::string_view(bytes).substr(0, std::min(bytes.size(), kBinaryPreviewBytes)));
    reply["bodyBinary"] = true;
  }
  reply["bodyBase64"] = base64_encode(bytes);
}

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
