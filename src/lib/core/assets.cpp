#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "text.h"

namespace zorva {

const AssetEntry* EmbeddedFrontEnd::find(std::string_view key) const {
  auto it = std::lower_bound(table_.begin(), table_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == table_.end() || it->key != key) return nullptr;
  return &*it;
}

Result<std::vector<unsigned char>> EmbeddedFrontEnd::lookup(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return fail("no embedded file " + std::string(key));
  std::vector<unsigned char> out(e->plain_size);
  std::size_t decoded = out.size();
  auto rc = BrotliDecoderDecompress(e->stored_size, e->data, &decoded, out.data());
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != e->plain_size)
    return fail("embedded file " + std::string(key) + " is damaged");
  return out;
}

std::string percent_decode(std::string_view path) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string raw;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      int h = hex(path[i + 1]), l = hex(path[i + 2]);
      if (h >= 0 && l >= 0) {
        raw.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    raw.push_back(path[i]);
  }
  return utf8_lossy(raw);
}

std::string resolve_asset_key(std::string_view request_path, const EmbeddedFrontEnd& assets) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);
  for (std::string key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html"})
    if (assets.contains(key)) return key;
  return "/index.html";
}

std::string_view content_type_for(std::string_view key) {
  auto dot = key.rfind('.');
  auto slash = key.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(key.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
  };
  for (auto& [e, t] : kTypes)
    if (e == ext) return t;
  return "application/octet-stream";
}

std::string page_content_security_policy(std::uint16_t service_port) {
  const std::string service = "127.0.0.1:" + std::to_string(service_port);
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "worker-src 'self'; "
         "connect-src 'self' http://" +
         service + " ws://" + service +
         " blob: data:; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "media-src 'self' data: blob:; "
         "object-src 'none'; "
         "frame-src 'self' blob:; "
         "frame-ancestors 'self'; "
         "base-uri 'self'; "
         "form-action 'self'";
}

}  // namespace zorva
