#pragma once
// The pieces of the HTTP workbench's executor (http_client/ only): owners of libcurl's handles, the
// outgoing request as read from the front end's JSON (headers, query pairs, form-data parts) and the
// reply as collected hop by hop. Input that would let text break out of a header line is refused here.
#include "common/json.h"
#include "common/text.h"
#include "http_client/http_client.h"

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorva::http_parts {

using text::lower;

// Header text without the blanks around it (leading spaces and tabs; trailing blanks and line ends).
std::string trim(const std::string& text);

// ---- libcurl handles (curl_handles.cpp) ----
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

struct MimeHandle {
  curl_mime* mime = nullptr;
  ~MimeHandle() {
    if (mime) curl_mime_free(mime);
  }
};

std::string url_part(CURLU* url, CURLUPart part);

// Scheme, host and port of an absolute URL, lower-cased: two URLs with the same origin may share
// credentials across a redirect.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

Origin origin_of(CURLU* url);
// Throws HttpRequestRefused for a URL that is not http:// or https://.
void require_web_scheme(CURLU* url);
std::string escape(CURL* curl, const std::string& text);

// ---- The request (http_request.cpp) ----
// One header the request will carry, with whether it must stay with the first origin (credentials and
// every header the user added that is not a plain content-negotiation header).
struct OutgoingHeader {
  std::string name, value;
  bool credential = false;
};

// Sets a header, replacing one of the same name (in any case).
void set_header(std::vector<OutgoingHeader>& headers, const std::string& name, const std::string& value,
                bool credential);
bool has_header(const std::vector<OutgoingHeader>& headers, const std::string& name);
// A header of the user's that may follow a redirect to another origin: the standard ones that say what
// the client accepts or sends (Accept, Content-Type, User-Agent, ...). Anything else may carry a secret
// under a name of the server's choosing (an API key, a session or tenant id) and stays with its origin.
bool travels_to_other_origins(const std::string& name);
// Reads an object of name → value (values may be numbers or booleans; null is skipped).
std::vector<std::pair<std::string, std::string>> pairs_field(const Json& request, const char* key);

// One part of a multipart/form-data body: text, or a file's bytes with its name and type.
struct FormPart {
  std::string name;
  std::string data;
  bool file = false;
  std::string file_name;
  std::string content_type;
};

// The enabled rows of `formData`: [{key, value, type: "text"|"file", fileName, contentType, contentBase64, enabled}].
std::vector<FormPart> form_parts(const Json& request);

// (curl_handles.cpp) A fresh MIME body for one hop: libcurl reads a MIME body as it sends it, so a body that went out
// on an earlier hop (a 307 or 308) is never handed to the next one.
void build_mime(CURL* curl, MimeHandle& handle, const std::vector<FormPart>& parts);

// ---- The reply (http_reply.cpp) ----
// The standard reason phrase; HTTP/2 replies carry none.
std::string reason_phrase(long status);

// What one hop of the exchange collected.
struct Exchange {
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
  std::string status_text;
  std::vector<std::pair<std::string, std::vector<std::string>>> headers;  // in arrival order
  std::unordered_map<std::string, std::size_t> header_index;              // lower-case name → place in `headers`
};

// libcurl's write and header callbacks; `user` is the hop's Exchange. The body stops at the cap.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
// Bytes of a reply that is not text that the view gets (as text, each stray byte shown as U+FFFD).
inline constexpr std::size_t kBinaryPreviewBytes = 64 * 1024;
// Puts a reply's body into `reply`: `body` is its text, decoded by the content type's charset (UTF-8 when it
// names none); when that text is not the bytes themselves (another charset, or bytes that are not text, which
// also sets `bodyBinary` and leaves only the first kBinaryPreviewBytes in `body`), `bodyBase64` carries the
// bytes as received. `sizeBytes` counts the bytes.
void put_body(Json& reply, std::string bytes, const std::string& content_type);
// The reply of an exchange that got no answer.
Json failure_reply(const std::string& error, double time_ms);

}  // namespace zorva::http_parts
