#include "common/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace zorva {

std::string base64_encode(std::string_view bytes) {
  // OpenSSL's encoder, fed in slices of whole 3-byte groups (it counts in int).
  constexpr std::size_t kSlice = 3u << 28;
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    to += EVP_EncodeBlock(to, reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n));
  }
  return out;
}

std::optional<std::string> decode_base64(std::string_view text, Base64Form form) {
  const bool strict = form == Base64Form::Strict;
  auto value = [strict](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || (c == '-' && !strict)) return 62;
    if (c == '/' || (c == '_' && !strict)) return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  std::size_t padding = 0, symbols = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    ++symbols;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = value(c);
    if (v < 0 || padding) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  if (strict && (symbols % 4 != 0 || padding > 2)) return std::nullopt;
  return out;
}

}  // namespace zorva
