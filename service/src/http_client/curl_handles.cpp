// libcurl's URL, escape and MIME calls behind plain functions: the URL's parts and origin, the check
// that only web schemes are requested, and a fresh form-data body for each hop.
#include "http_client/http_parts.h"

#include <stdexcept>

namespace zorva::http_parts {

std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return "";
  std::string out = text;
  curl_free(text);
  return out;
}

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

}  // namespace zorva::http_parts
