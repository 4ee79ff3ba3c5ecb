#include "http_client/http_client.h"

#include "common/base64.h"
#include "http_client/http_parts.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zorva {
namespace {

using namespace http_parts;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The request as it goes out, read from the front end's JSON and checked before anything is sent.
struct Plan {
  std::string method;
  std::string upper_method;
  std::vector<OutgoingHeader> headers;
  std::string body_type;
  std::string body;
  std::vector<FormPart> parts;
  bool send_body = false;
  long timeout_ms = 0;
  bool insecure = false;
  bool follow = true;
};

// Authentication as the request names it: its type and, for an API key, where the key goes.
struct Auth {
  std::string type;
  std::string key_name;
  std::string key_value;
  bool key_in_query = false;
};

Auth read_auth(const Json& request) {
  return {lower(text_field(request, "authType", "none")), trim(text_field(request, "apiKeyHeader")),
          text_field(request, "apiKeyValue"), lower(text_field(request, "apiKeyType")) == "query"};
}

// Parses the target URL: http:// and https:// only.
void read_url(const Json& request, UrlHandle& url) {
  std::string url_text = trim(text_field(request, "url"));
  if (url_text.empty()) throw HttpRequestRefused("Please enter a target URL");
  if (CURLUcode rc = curl_url_set(url.url, CURLUPART_URL, url_text.c_str(), 0); rc != CURLUE_OK) {
    if (rc == CURLUE_BAD_SCHEME || rc == CURLUE_UNSUPPORTED_SCHEME)
      throw HttpRequestRefused("Only http:// and https:// URLs can be requested");
    throw HttpRequestRefused(std::string("Invalid URL: ") + curl_url_strerror(rc));
  }
  require_web_scheme(url.url);
}

// Appends the query pairs, the API key among them when it goes in the query.
void append_query(const Json& request, const Auth& auth, CURL* curl, UrlHandle& url) {
  auto query = pairs_field(request, "queryParams");
  if (auth.type == "apikey" && auth.key_in_query && !auth.key_name.empty())
    query.push_back({auth.key_name, auth.key_value});
  for (const auto& [name, value] : query) {
    std::string pair = escape(curl, name) + "=" + escape(curl, value);
    curl_url_set(url.url, CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY);
  }
}

// The caller's headers, then the authentication header; a name that is not a token or a value with a line
// break is refused.
std::vector<OutgoingHeader> read_headers(const Json& request, const Auth& auth) {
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

  if (auth.type == "bearer") {
    std::string token = text_field(request, "authBearer");
    if (!token.empty()) set_header(headers, "Authorization", "Bearer " + token, true);
  } else if (auth.type == "basic") {
    std::string credentials = text_field(request, "authBasicUser") + ":" + text_field(request, "authBasicPass");
    set_header(headers, "Authorization", "Basic " + base64_encode(credentials), true);
  } else if (auth.type == "apikey" && !auth.key_in_query && !auth.key_name.empty()) {
    if (!is_http_token(auth.key_name)) throw HttpRequestRefused("Invalid API key header name: " + auth.key_name);
    set_header(headers, auth.key_name, auth.key_value, true);
  }
  for (const auto& h : headers)
    if (!header_value_allowed(h.value))
      throw HttpRequestRefused("Header '" + h.name + "' holds a line break, which is not allowed");
  return headers;
}

void drop_content_type(std::vector<OutgoingHeader>& headers) {
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [](const OutgoingHeader& h) { return lower(h.name) == "content-type"; }),
                headers.end());
}

// The body (text, form-data parts or Base64 bytes) under the upload limit, and its Content-Type when the
// caller gave none.
void read_body(const Json& request, const HttpClientLimits& limits, Plan& plan) {
  plan.body_type = lower(text_field(request, "bodyType", "none"));
  plan.body = text_field(request, "body");
  plan.send_body = plan.body_type != "none" && plan.upper_method != "GET" && plan.upper_method != "HEAD";
  if (plan.body_type == "form-data") {
    plan.parts = form_parts(request);
  } else if (plan.body_type == "binary") {
    auto bytes = decode_base64(text_field(request, "bodyBase64"), Base64Form::Strict);
    if (!bytes) throw HttpRequestRefused("The binary body is not valid Base64");
    plan.body = std::move(*bytes);
  }
  std::size_t upload = plan.body_type == "form-data" ? 0 : plan.body.size();
  for (const auto& p : plan.parts) upload += p.data.size() + p.name.size();
  if (plan.send_body && upload > limits.max_upload_bytes)
    throw HttpRequestRefused("The request body is larger than the upload limit of " +
                             std::to_string(limits.max_upload_bytes / (1024 * 1024)) + " MB");
  if (plan.send_body && plan.body_type == "form-data") {
    // libcurl writes the multipart Content-Type with its boundary; one of the caller's would lack it.
    drop_content_type(plan.headers);
  } else if (plan.send_body && !has_header(plan.headers, "Content-Type")) {
    const std::string file_type = text_field(request, "contentType");
    if (!header_value_allowed(file_type))
      throw HttpRequestRefused("The file's content type holds a line break, which is not allowed");
    std::string type = "text/plain";
    if (plan.body_type == "json")
      type = "application/json";
    else if (plan.body_type == "binary")
      type = file_type.empty() ? "application/octet-stream" : file_type;
    else if (plan.body_type == "x-www-form-urlencoded")
      type = "application/x-www-form-urlencoded";
    plan.headers.push_back({"Content-Type", type, false});
  }
}

// Sets up one hop on a freshly reset handle: the address, the limits, the headers (credentials only while the
// exchange stays with the first origin), the callbacks and the body.
void prepare_hop(CURL* c, const Plan& plan, const std::string& url, long remaining_ms, bool keep_credentials,
                 HeaderList& list, MimeHandle& mime, Exchange& exchange, char* error_text) {
  for (const auto& h : plan.headers) {
    if (h.credential && !keep_credentials) continue;
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    list.add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // Only the caller's headers: no "Expect: 100-continue" round trip on larger bodies.
  if (!has_header(plan.headers, "Expect")) list.add("Expect:");

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by the caller, hop by hop
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Straight to the server the user named: the proxy variables of the environment (http_proxy,
  // https_proxy, ALL_PROXY) would hand every request, credentials included, to whatever they name.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, remaining_ms);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, remaining_ms);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // advertise and decode gzip, deflate, br
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "ZorvaSQL-Studio");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, plan.insecure ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, plan.insecure ? 0L : 2L);
  if (plan.upper_method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    return;
  }
  if (plan.send_body && plan.body_type == "form-data") {
    build_mime(c, mime, plan.parts);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.mime);
  } else if (plan.send_body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, plan.body.c_str());
  }
  if (plan.upper_method != "GET" || plan.send_body) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, plan.method.c_str());
}

// Moves the exchange on to the redirect's target: its address in `url`, credentials dropped once it leaves the
// first origin, and a POST turned into a GET where browsers do so. Returns why it was refused, if it was.
std::optional<std::string> follow_redirect(const char* location, long status, const Origin& first_origin, Plan& plan,
                                           std::string& url, bool& keep_credentials) {
  UrlHandle next;
  if (curl_url_set(next.url, CURLUPART_URL, location, 0) != CURLUE_OK)
    return std::string("The server redirected to an invalid URL: ") + location;
  std::string scheme = lower(url_part(next.url, CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https")
    return "Redirect to " + scheme + ":// refused: only http:// and https:// are followed";
  // Credentials stay with the origin they were given for.
  if (!(origin_of(next.url) == first_origin)) keep_credentials = false;
  if (status == 303 || ((status == 301 || status == 302) && plan.upper_method == "POST")) {
    if (plan.upper_method != "HEAD") {
      plan.method = plan.upper_method = "GET";
      plan.send_body = false;
      drop_content_type(plan.headers);
    }
  }
  url = url_part(next.url, CURLUPART_URL);
  return std::nullopt;
}

Json success_reply(CURL* c, long status, Exchange& exchange, const std::string& url, double elapsed_ms) {
  char* content_type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type);
  Json header_json = Json::object();
  for (const auto& [name, values] : exchange.headers) header_json[name] = values;
  std::string status_text = exchange.status_text.empty() ? reason_phrase(status) : exchange.status_text;
  const std::string type = content_type ? content_type : "";
  Json reply{{"success", true},
             {"status", status},
             {"statusText", status_text},
             {"headers", header_json},
             {"contentType", type},
             {"timeMs", static_cast<long long>(elapsed_ms + 0.5)},
             {"url", url}};
  put_body(reply, std::move(exchange.body), type);
  return reply;
}

}  // namespace

Json execute_http_request(const Json& request, const HttpClientLimits& limits) {
  global_init();
  if (!request.is_object()) throw HttpRequestRefused("The request must be a JSON object");

  Plan plan;
  plan.method = text_field(request, "method", "GET");
  if (plan.method.empty()) plan.method = "GET";
  if (!is_http_token(plan.method)) throw HttpRequestRefused("Invalid HTTP method: " + plan.method);

  EasyHandle easy;
  if (!easy.curl) throw std::runtime_error("Could not start the HTTP client");

  UrlHandle url;
  read_url(request, url);
  const Auth auth = read_auth(request);
  append_query(request, auth, easy.curl, url);
  plan.headers = read_headers(request, auth);
  plan.upper_method = plan.method;
  std::transform(plan.upper_method.begin(), plan.upper_method.end(), plan.upper_method.begin(), ::toupper);
  read_body(request, limits, plan);

  plan.timeout_ms = static_cast<long>(int_field(request, "timeoutMs", 0));
  if (plan.timeout_ms <= 0) plan.timeout_ms = limits.default_timeout_ms;
  plan.insecure = bool_field(request, "insecureSSL", false);
  plan.follow = bool_field(request, "followRedirects", true);

  auto started = std::chrono::steady_clock::now();
  auto elapsed_ms = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  };
  auto deadline = started + std::chrono::milliseconds(plan.timeout_ms);
  const std::string timed_out = "Request timed out after " + std::to_string(plan.timeout_ms) + " ms";

  const Origin first_origin = origin_of(url.url);
  bool keep_credentials = true;
  std::string current_url = url_part(url.url, CURLUPART_URL);
  int redirects = 0;

  for (;;) {
    auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (remaining <= 0) return failure_reply(timed_out, elapsed_ms());

    CURL* c = easy.curl;
    curl_easy_reset(c);
    Exchange exchange;
    exchange.cap = limits.max_body_bytes;
    char error_text[CURL_ERROR_SIZE] = {0};
    HeaderList list;
    MimeHandle mime;
    prepare_hop(c, plan, current_url, static_cast<long>(remaining), keep_credentials, list, mime, exchange, error_text);

    CURLcode rc = curl_easy_perform(c);
    if (exchange.over_cap) {
      return failure_reply("Response body is larger than the limit of " +
                               std::to_string(limits.max_body_bytes / (1024 * 1024)) + " MB; the transfer was stopped",
                           elapsed_ms());
    }
    if (rc != CURLE_OK) {
      std::string detail = error_text[0] ? error_text : curl_easy_strerror(rc);
      if (rc == CURLE_OPERATION_TIMEDOUT) detail = timed_out + " (" + detail + ")";
      return failure_reply(detail, elapsed_ms());
    }

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location;
    if (!plan.follow || !redirect) return success_reply(c, status, exchange, current_url, elapsed_ms());

    if (++redirects > limits.max_redirects)
      return failure_reply("Too many redirects (more than " + std::to_string(limits.max_redirects) + ")", elapsed_ms());
    if (auto refused = follow_redirect(location, status, first_origin, plan, current_url, keep_credentials))
      return failure_reply(*refused, elapsed_ms());
  }
}

}  // namespace zorva
