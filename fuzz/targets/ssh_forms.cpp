// The SSH calls' non-JSON inputs: the multipart upload form and the terminal's resize message.
#include "common/json.h"
#include "ssh/forms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    std::size_t total = 0;
    for (const auto& part : zorva::ssh::parse_multipart(text)) total += part.data.size();
    // Parts are cut from the body: never more bytes than it holds.
    if (total > text.size()) std::abort();
  } catch (const zorva::ApiError&) {
  }
  int cols = 0, rows = 0;
  if (zorva::ssh::parse_resize(text, cols, rows) && (cols < 1 || rows < 1 || cols > 2000 || rows > 1000)) std::abort();
  return 0;
}
