#include "core/utf8.h"

namespace zorva::utf8 {
namespace {

// Length of the valid sequence starting at s[i], or 0 when it is not valid.
std::size_t valid_sequence(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf)
    len = 2;
  else if (b0 == 0xe0) {
    len = 3;
    lo = 0xa0;
  } else if (b0 >= 0xe1 && b0 <= 0xec)
    len = 3;
  else if (b0 == 0xed) {
    len = 3;
    hi = 0x9f;
  } else if (b0 >= 0xee && b0 <= 0xef)
    len = 3;
  else if (b0 == 0xf0) {
    len = 4;
    lo = 0x90;
  } else if (b0 >= 0xf1 && b0 <= 0xf3)
    len = 4;
  else if (b0 == 0xf4) {
    len = 4;
    hi = 0x8f;
  } else
    return 0;
  if (i + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xbf) return 0;
  }
  return len;
}

}  // namespace

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto n = valid_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto n = valid_sequence(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace zorva::utf8
