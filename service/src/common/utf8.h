#pragma once
// UTF-8 as the service reads it: shortest forms only, no surrogates, nothing past U+10FFFF. Text that
// passes travels in JSON unchanged; anything else is escaped or marked binary by the caller.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorva::text {

struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 0;  // bytes of the sequence; 0 when the bytes at that place are not one
};

// The character whose sequence starts at `text[at]` (which must be inside `text`).
inline CodePoint decode_at(std::string_view text, std::size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char c = s[at];
  if (c < 0x80) return {c, 1};
  std::size_t len;
  std::uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return {};
  }
  if (len > text.size() - at) return {};
  for (std::size_t k = 1; k < len; ++k) {
    if ((s[at + k] & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (s[at + k] & 0x3F);
  }
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return {cp, len};
}

inline bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = decode_at(text, i).length;
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace zorva::text
