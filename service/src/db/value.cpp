#include "db/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

namespace zorva {
namespace {
constexpr std::int64_t kMaxSafe = 9007199254740991LL;  // 2^53 - 1

// "-0012.3400" → "-12.34"; "0.000" → "0"; returns "" for text that is not a plain decimal.
std::string canonical_decimal(std::string_view text) {
  size_t i = 0;
  std::string sign;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = "-";
    ++i;
  }
  std::string whole, fraction;
  bool dot = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      (dot ? fraction : whole) += c;
    } else {
      return "";
    }
  }
  if (whole.empty() && fraction.empty()) return "";
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (whole.empty()) whole = "0";
  if (whole == "0" && fraction.empty()) sign.clear();
  return sign + whole + (fraction.empty() ? "" : "." + fraction);
}
}  // namespace

Json encode_integer(std::int64_t value) {
  if (value > kMaxSafe || value < -kMaxSafe) return std::to_string(value);
  return value;
}

Json encode_unsigned(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(kMaxSafe)) return std::to_string(value);
  return static_cast<std::int64_t>(value);
}

Json encode_integer_text(std::string_view text) {
  if (!text.empty() && text[0] == '-') {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size()) return encode_integer(v);
  } else {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size()) return encode_unsigned(v);
  }
  return std::string(text);
}

Json encode_decimal_text(std::string_view text) {
  const std::string canonical = canonical_decimal(text);
  if (canonical.empty()) return std::string(text);
  double value = 0;
  auto [end, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  if (ec != std::errc() || !std::isfinite(value)) return std::string(text);
  char buffer[400];
  auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec2 != std::errc()) return std::string(text);
  // Shortest form of the double, compared with the decimal's own digits.
  const std::string shortest = canonical_decimal(std::string_view(buffer, out - buffer));
  if (shortest != canonical) return std::string(text);
  return value;
}

Json encode_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

Json encode_binary(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  out.reserve(2 + bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

namespace {

bool hex_binary(std::string_view text) { return text.size() >= 2 && text[0] == '\\' && text[1] == 'x'; }

std::string upper_hex(std::string_view digits) {
  std::string out = "0x";
  out.reserve(2 + digits.size());
  for (char c : digits) out += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

bool true_text(std::string_view text) { return text == "t" || text == "true" || text == "1"; }

}  // namespace

Json encode_text_value(ValueKind kind, std::string_view text) {
  switch (kind) {
    case ValueKind::Integer: return encode_integer_text(text);
    case ValueKind::Decimal: return encode_decimal_text(text);
    case ValueKind::Floating: {
      const std::string copy(text);
      char* end = nullptr;
      double value = std::strtod(copy.c_str(), &end);
      if (!copy.empty() && end && *end == '\0') return encode_double(value);
      return copy;
    }
    case ValueKind::Binary: return encode_binary(text);
    case ValueKind::HexBinary:
      if (hex_binary(text)) return upper_hex(text.substr(2));
      return std::string(text);
    case ValueKind::Boolean: return true_text(text);
    case ValueKind::Text: return std::string(text);
  }
  return std::string(text);
}

std::vector<std::string> unique_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::set<std::string> used(names.begin(), names.end());
  std::set<std::string> taken;
  for (const auto& name : names) {
    if (!taken.count(name)) {
      taken.insert(name);
      out.push_back(name);
      continue;
    }
    for (int n = 2;; ++n) {
      std::string candidate = name + "_" + std::to_string(n);
      if (!taken.count(candidate) && !used.count(candidate)) {
        taken.insert(candidate);
        out.push_back(candidate);
        break;
      }
    }
  }
  return out;
}

}  // namespace zorva

namespace zorva::json_text {

void append_string(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Validate one UTF-8 sequence; anything malformed becomes U+FFFD.
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3) {
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && len == 4) {
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(s.data() + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out += '"';
}

void append_integer(std::string& out, std::int64_t value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  const bool quoted = value > kMaxSafe || value < -kMaxSafe;
  if (quoted) out += '"';
  out.append(buffer, end);
  if (quoted) out += '"';
}

void append_integer_text(std::string& out, std::string_view text) {
  const Json value = encode_integer_text(text);
  if (value.is_number_integer()) append_integer(out, value.get<std::int64_t>());
  else append_string(out, value.get<std::string>());
}

void append_decimal_text(std::string& out, std::string_view text) {
  const Json value = encode_decimal_text(text);
  if (value.is_string()) {
    append_string(out, value.get<std::string>());
  } else {
    out += canonical_decimal(text);
  }
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    append_string(out, encode_double(value).get<std::string>());
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void append_binary(std::string& out, std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\"0x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  out += '"';
}

void append_text_value(std::string& out, ValueKind kind, std::string_view text) {
  switch (kind) {
    case ValueKind::Integer: append_integer_text(out, text); return;
    case ValueKind::Decimal: append_decimal_text(out, text); return;
    case ValueKind::Floating: {
      const Json value = encode_text_value(kind, text);
      if (value.is_number()) append_double(out, value.get<double>());
      else append_string(out, value.get<std::string>());
      return;
    }
    case ValueKind::Binary: append_binary(out, text); return;
    case ValueKind::HexBinary:
      if (hex_binary(text)) {
        out += '"';
        out += upper_hex(text.substr(2));
        out += '"';
      } else {
        append_string(out, text);
      }
      return;
    case ValueKind::Boolean: out += true_text(text) ? "true" : "false"; return;
    case ValueKind::Text: append_string(out, text); return;
  }
}

RowsWriter::RowsWriter(const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    std::string text;
    append_string(text, key);
    keys_.push_back(text + ":");
  }
}

void RowsWriter::begin_row() {
  if (count_ > 0) out_ += ',';
  out_ += '{';
}

std::string& RowsWriter::value(size_t column) {
  if (column > 0) out_ += ',';
  out_ += keys_[column];
  return out_;
}

void RowsWriter::end_row() {
  out_ += '}';
  ++count_;
}

std::string RowsWriter::finish() {
  out_ += ']';
  return std::move(out_);
}

}  // namespace zorva::json_text
