#pragma once
// The front-end files built into the program, Brotli-compressed, and how request paths find them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace zorva {

struct AssetEntry {
  std::string_view key;       // "/" + path inside dist/
  const unsigned char* data;  // one complete Brotli stream
  std::size_t stored_size;
  std::size_t plain_size;
};

class EmbeddedFrontEnd {
 public:
  EmbeddedFrontEnd() = default;
  explicit EmbeddedFrontEnd(std::span<const AssetEntry> table) : table_(table) {}

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Decompresses the file into a new buffer; a stream that does not decode to its recorded size fails.
  Result<std::vector<unsigned char>> lookup(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return table_; }

 private:
  const AssetEntry* find(std::string_view key) const;
  std::span<const AssetEntry> table_;
};

// Percent-decodes a request path; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view path);

// Request path of the application's origin → asset key ("/index.html" when nothing else matches).
std::string resolve_asset_key(std::string_view request_path, const EmbeddedFrontEnd& assets);

// Content type by the key's extension.
std::string_view content_type_for(std::string_view key);

// The Content-Security-Policy of every page and worker served from zorva://localhost: scripts and workers
// only from the app itself (WebAssembly compiled there may run), connections only to the app and the
// service on 127.0.0.1:<port>, no plug-ins, no frames of other origins, nothing posted elsewhere.
std::string page_content_security_policy(std::uint16_t service_port);

// The table the build embedded from dist/ (defined by the generated asset library).
const EmbeddedFrontEnd& embedded_front_end();
// The 32 × 32 RGBA default window icon (4,096 bytes), embedded beside the assets.
std::span<const unsigned char> default_window_icon_rgba();

}  // namespace zorva
