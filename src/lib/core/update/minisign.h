#pragma once
// Minisign signatures (Ed25519), both forms: "ED" signs BLAKE2b-512 of the data, "Ed" (legacy) the data
// itself. Every signature carries a trusted comment covered by a second, global signature.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorva::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct KeyOutcome {
  std::optional<PublicKey> key;
  std::string error;
};

// The configured key: Base64 of a whole .pub file (comment line, key line); a bare key line is accepted.
KeyOutcome parse_public_key(std::string_view configured);

struct Verified {
  bool ok = false;
  std::string trusted_comment;  // when ok
  std::string error;            // when not ok
};

// sig_file_text: the contents of a .minisig file.
Verified verify(std::span<const std::uint8_t> data, std::string_view sig_file_text, const PublicKey& key);

}  // namespace zorva::minisign
