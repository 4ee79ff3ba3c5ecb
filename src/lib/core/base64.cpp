#include "core/base64.hpp"

#include <sodium.h>

namespace zorva::base64 {
namespace {

// libsodium encodes and decodes; this file only names what is wrong with a text it refused.
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string printable(unsigned char c) {
  if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  static const char* hex = "0123456789abcdef";
  return std::string("0x") + hex[c >> 4] + hex[c & 15];
}

// The first fault of a text the decoder refused, checked in the order a reader would: characters, length,
// padding; what is left is a last symbol whose unused bits are set.
DecodeError diagnose(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '=' && kAlphabet.find(static_cast<char>(c)) == std::string_view::npos) {
      return {Fault::InvalidCharacter, i, c};
    }
  }
  if (n % 4 != 0) return {Fault::InvalidLength};
  // Padding: only at the very end, one or two "=".
  std::size_t pad = 0;
  while (pad < n && text[n - 1 - pad] == '=') ++pad;
  if (pad > 2 || text.substr(0, n - pad).find('=') != std::string_view::npos) return {Fault::InvalidPadding};
  const std::size_t last = n - pad - 1;
  return {Fault::InvalidLastSymbol, last, static_cast<unsigned char>(text[last])};
}

}  // namespace

std::string encode(std::span<const std::uint8_t> in) {
  if (in.empty()) return {};  // libsodium takes no null buffer, which an empty span may hold
  std::string out(sodium_base64_ENCODED_LEN(in.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), in.data(), in.size(), kVariant);
  out.pop_back();  // the terminating NUL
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
  // libsodium takes no null buffer: an empty text is the empty canonical form, and a shorter one than a group
  // still gets a buffer to be refused into.
  if (text.empty()) return r;
  // The padded variant with no characters to ignore and no end pointer accepts the canonical form only: whole
  // groups of four, exact padding, zero unused bits, nothing else.
  r.bytes.resize(text.size() / 4 * 3 + 1);
  std::size_t length = 0;
  if (sodium_base642bin(r.bytes.data(), r.bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        kVariant) != 0) {
    r.bytes.clear();
    r.error = diagnose(text);
    return r;
  }
  r.bytes.resize(length);
  return r;
}

}  // namespace zorva::base64
