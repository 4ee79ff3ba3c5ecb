// Key and value bytes as text for the key manager: the UTF-8 check that decides whether a value travels as it is,
// the escaped form shown otherwise, and the hex form a binary value is written back from.
#include "db/key_value.h"

#include "db/errors.h"

#include "common/hex.h"
#include "common/utf8.h"

namespace zorva::key_value {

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
  if (hex.size() % 2 != 0) throw BadRequest("A hex key name must have an even number of digits");
  auto bytes = decode_hex(hex);
  if (!bytes) throw BadRequest("A hex key name may hold only hex digits");
  return std::move(*bytes);
}

}  // namespace zorva::key_value
