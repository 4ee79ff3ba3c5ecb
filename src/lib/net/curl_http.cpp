#include "net/curl_http.h"

#include <curl/curl.h>

#include <mutex>

namespace zorva {
namespace {

struct Sink {
  std::vector<std::uint8_t> body;
  std::uint64_t max_bytes;
  bool over = false;
};

// Counts the bytes as they arrive: a length the server announces is not trusted, and a chunked reply has none.
std::size_t on_data(char* ptr, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * n;
  if (bytes > sink->max_bytes - sink->body.size()) {
    sink->over = true;
    return 0;  // aborts the transfer
  }
  sink->body.insert(sink->body.end(), ptr, ptr + bytes);
  return bytes;
}

}  // namespace

HttpResult CurlHttpClient::get(const std::string& url, std::uint64_t max_bytes) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResult r;
  CURL* c = curl_easy_init();
  if (!c) {
    r.error = "the HTTP client could not be created";
    return r;
  }
  Sink sink{{}, max_bytes};
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options_.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options_.stall_timeout_s);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));  // early refusal
  curl_easy_setopt(c, CURLOPT_USERAGENT, "ZorvaSQL-Studio updater");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (options_.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file->c_str());
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  if (sink.over || rc == CURLE_FILESIZE_EXCEEDED) {
    r.error = too_large(max_bytes);
    return r;
  }
  if (rc != CURLE_OK) {
    r.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return r;
  }
  if (status >= 400) {
    r.error = "the server answered with HTTP status " + std::to_string(status);
    return r;
  }
  r.body = std::move(sink.body);
  return r;
}

}  // namespace zorva
