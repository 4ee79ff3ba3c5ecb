#pragma once
// Standard Base64 with "=" padding. The decoder accepts only the canonical form the encoder writes:
// length a multiple of 4, padding exactly as written, zero unused bits, no other characters.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
inline std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

enum class Fault { InvalidCharacter, InvalidLength, InvalidLastSymbol, InvalidPadding };

struct DecodeError {
  Fault fault;
  std::size_t offset = 0;    // for InvalidCharacter / InvalidLastSymbol
  unsigned char symbol = 0;  // the offending byte
  std::string describe() const;
};

struct Decoded {
  std::vector<std::uint8_t> bytes;
  std::optional<DecodeError> error;
  bool ok() const { return !error; }
};

Decoded decode(std::string_view text);

}  // namespace zorva::base64
