// The update feed document.
#include "core/update/updater.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto feed = zorva::parse_feed(text, "linux-x86_64");
  if (feed.release) (void)feed.release->info.to_json().dump();
  return 0;
}
