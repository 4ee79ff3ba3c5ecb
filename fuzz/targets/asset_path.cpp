// Request paths of the application's origin to embedded asset keys: decoding and resolution.
#include "core/assets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Sorted by key, as the build writes the table.
  static const std::array<AssetEntry, 4> table{{{"/assets/a b.css", nullptr, 0, 0},
                                                {"/assets/index-abc.js", nullptr, 0, 0},
                                                {"/favicon.ico", nullptr, 0, 0},
                                                {"/index.html", nullptr, 0, 0}}};
  static const EmbeddedFrontEnd assets(table);
  const std::string path(reinterpret_cast<const char*>(data), size);
  (void)percent_decode(path);
  const std::string key = resolve_asset_key(path, assets);
  // Whatever the request, the answer is one of the embedded files.
  if (!assets.contains(key)) std::abort();
  (void)content_type_for(key);
  return 0;
}
