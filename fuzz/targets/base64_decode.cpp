// The host's strict Base64 decoder: anything it accepts encodes back to the very same text.
#include "core/base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = zorva::base64::decode(text);
  if (decoded.ok()) {
    if (zorva::base64::encode(decoded.bytes) != text) std::abort();
  } else {
    (void)decoded.error->describe();
  }
  return 0;
}
