// Percent-decoding of request targets: the service's target and query reading, the host's asset paths.
#include "http/types.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string path;
  std::map<std::string, std::string> query;
  zorva::parse_target(text, path, query);
  for (bool plus : {false, true}) {
    // Decoding never grows the text.
    if (zorva::url_decode(text, plus).size() > text.size()) std::abort();
  }
  return 0;
}
