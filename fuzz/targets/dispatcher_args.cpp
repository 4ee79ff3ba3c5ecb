// The arguments of a page → host call: JSON text from the page, read by the dispatcher's argument reader.
#include "core/dispatcher.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Json args = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (args.is_discarded()) return 0;
  const ArgReader reader("fuzz_command", args);
  for (std::string_view key : {"path", "contents", "label", "percent", "filters", "connections", "url", ""}) {
    (void)reader.text(key);
    (void)reader.texts(key);
    (void)reader.opt_uint(key);
    (void)reader.opt_text(key);
    (void)reader.tray_items(key);
  }
  return 0;
}
