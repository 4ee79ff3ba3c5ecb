#include "core/commands/notify_text.h"

#include <algorithm>

namespace zorva {

std::string notification_body(std::string_view body, const std::vector<std::string>& caps) {
  if (std::find(caps.begin(), caps.end(), "body-markup") == caps.end()) return std::string(body);
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string quote_for_powershell(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\'') {
      out += '\'';
    } else if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
               static_cast<unsigned char>(text[i + 1]) == 0x80) {
      const auto b = static_cast<unsigned char>(text[i + 2]);
      if (b >= 0x98 && b <= 0x9B) {  // U+2018 … U+201B
        out.append(text.substr(i + 1, 2));
        out.append(text.substr(i, 3));
        i += 2;
      }
    }
  }
  return out;
}

}  // namespace zorva
