#include "core/base64.h"

#include <array>

namespace zorva::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

std::string printable(unsigned char c) {
  if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  static const char* hex = "0123456789abcdef";
  return std::string("0x") + hex[c >> 4] + hex[c & 15];
}

}  // namespace

std::string encode(std::span<const std::uint8_t> in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = in.size() - i;
  if (rest == 1) {
    std::uint32_t v = in[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string DecodeError::describe() const {
  switch (fault) {
    case Fault::InvalidCharacter:
      return "Invalid character " + printable(symbol) + " at offset " + std::to_string(offset) + ".";
    case Fault::InvalidLength:
      return "Invalid input length: not a multiple of 4.";
    case Fault::InvalidLastSymbol:
      return "Invalid last character " + printable(symbol) + " at offset " + std::to_string(offset) +
             ": its unused bits are not zero.";
    case Fault::InvalidPadding:
      return "Invalid padding.";
  }
  return "Invalid Base64.";
}

Decoded decode(std::string_view text) {
  Decoded r;
  const std::size_t n = text.size();
  // 1. Every character must be of the alphabet or "=".
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '=' && kTable[c] < 0) {
      r.error = DecodeError{Fault::InvalidCharacter, i, c};
      return r;
    }
  }
  // 2. Whole groups of four.
  if (n % 4 != 0) {
    r.error = DecodeError{Fault::InvalidLength};
    return r;
  }
  // 3. Padding: only at the very end, one or two "=", after at least two symbols of the last group.
  std::size_t pad = 0;
  while (pad < n && text[n - 1 - pad] == '=') ++pad;
  if (pad > 2 || text.substr(0, n - pad).find('=') != std::string_view::npos) {
    r.error = DecodeError{Fault::InvalidPadding};
    return r;
  }
  const std::size_t symbols = n - pad;
  r.bytes.reserve(n / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r.bytes.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  // 4. The bits of the last symbol that carry no data must be zero (canonical form).
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    const auto last = symbols - 1;
    r.error = DecodeError{Fault::InvalidLastSymbol, last, static_cast<unsigned char>(text[last])};
    r.bytes.clear();
    return r;
  }
  return r;
}

}  // namespace zorva::base64
