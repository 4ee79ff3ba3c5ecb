#include "core/path_text.h"

namespace zorva {

std::optional<std::string_view> file_extension(std::string_view path) {
  // Trailing separators do not form a component of their own ("dir.sql/" names dir.sql).
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::optional<std::string> save_filter_extension(std::string_view default_name) {
  const auto dot = default_name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= default_name.size()) return std::nullopt;
  return std::string(default_name.substr(dot + 1));
}

}  // namespace zorva

namespace zorva {
std::string case_insensitive_glob(std::string_view ext) {
  std::string out = "*.";
  for (char c : ext) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      const char lo = static_cast<char>(c | 0x20), up = static_cast<char>(c & ~0x20);
      out += '[';
      out += lo;
      out += up;
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace zorva
