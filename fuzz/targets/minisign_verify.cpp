// Minisign public keys and signature files as the updater reads them, and the signed trusted comment.
#include "core/update/minisign.h"
#include "core/update/updater.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)minisign::parse_public_key(text);
  // A fixed key (the test fixtures' key) and a fixed message; the input is the signature file.
  static const auto key = minisign::parse_public_key(
      "untrusted comment: minisign public key "
      "957F6E9E0A2CCC39\nRWQ5zCwKnm5/lSiVoi3RrYBA4W2G0zi2xblX13TG7wUUnhFE/+R8QlN2\n");
  static const std::uint8_t message[] = {'z', 'o', 'r', 'v', 'a'};
  if (key.key) (void)minisign::verify(message, text, *key.key);
  (void)parse_trusted_comment(text);
  return 0;
}
