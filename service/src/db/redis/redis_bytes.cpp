// Bytes as text for the key manager: the UTF-8 check that decides whether a value travels as it is,
// the escaped form shown otherwise, and the hex form a binary value is written back from.
#include "db/redis/redis_session.h"

#include "common/utf8.h"

namespace zorva::redis {

bool valid_utf8(const std::string& bytes) { return text::valid_utf8(bytes); }

std::string escape_bytes(const std::string& bytes) {
  if (valid_utf8(bytes)) return bytes;
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 0x0F];
    }
  }
  return out;
}

std::string to_hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0x0F];
  }
  return out;
}

std::string from_hex(const std::string& hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) throw BadRequest("A hex key name must have an even number of digits");
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) throw BadRequest("A hex key name may hold only hex digits");
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace zorva::redis
