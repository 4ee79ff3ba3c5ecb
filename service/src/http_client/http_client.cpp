#include "http_client/http_client.h"

#include "common/base64.h"
#include "http_client/http_parts.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace zorva {
namespace {

using namespace http_parts;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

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
    // Authorization, Cookie and any header of the user's own naming stay with the first origin.
    set_header(headers, name, value, !travels_to_other_origins(name));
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
    // Straight to the server the user named: the proxy variables of the environment (http_proxy,
    // https_proxy, ALL_PROXY) would hand every request, credentials included, to whatever they name.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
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
    const std::string type = content_type ? content_type : "";
    Json reply{{"success", true},        {"status", status},    {"statusText", status_text},
               {"headers", header_json}, {"contentType", type}, {"timeMs", static_cast<long long>(elapsed_ms() + 0.5)},
               {"url", current_url}};
    put_body(reply, std::move(exchange.body), type);
    return reply;
  }
}

}  // namespace zorva
