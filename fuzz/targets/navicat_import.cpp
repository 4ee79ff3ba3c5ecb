// The Navicat connection-list reader (XML, hostile files included), with and without a cipher.
#include "navicat/navicat_import.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace zorva::navicat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const CipherSettings cipher{"libcckeylibcckey", "libcciv libcciv ", "3DC5CA39"};
  try {
    (void)parse_connections(text, nullptr);
    (void)parse_connections(text, &cipher);
  } catch (const std::exception&) {
    // A file that is not a connection list is reported to the user as an error.
  }
  (void)decrypt_password(text, cipher);
  return 0;
}
