#include "db/value.h"

#include "db/value_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

namespace zorva {

using value_form::canonical_decimal;
using value_form::hex_binary;
using value_form::kMaxSafe;
using value_form::true_text;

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

std::string upper_hex(std::string_view digits) {
  std::string out = "0x";
  out.reserve(2 + digits.size());
  for (char c : digits) out += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

}  // namespace

Json encode_text_value(ValueKind kind, std::string_view text) {
  switch (kind) {
    case ValueKind::Integer:
      return encode_integer_text(text);
    case ValueKind::Decimal:
      return encode_decimal_text(text);
    case ValueKind::ExactDecimal:
      return std::string(text);
    case ValueKind::Floating: {
      const std::string copy(text);
      char* end = nullptr;
      double value = std::strtod(copy.c_str(), &end);
      if (!copy.empty() && end && *end == '\0') return encode_double(value);
      return copy;
    }
    case ValueKind::Binary:
      return encode_binary(text);
    case ValueKind::HexBinary:
      if (hex_binary(text)) return upper_hex(text.substr(2));
      return std::string(text);
    case ValueKind::Boolean:
      return true_text(text);
    case ValueKind::Text:
      return std::string(text);
  }
  return std::string(text);
}

std::vector<std::string> unique_names(const std::vector<std::string>& names) {
  // Most results name every column once: a sorted look at the names settles that without sets.
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return names;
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
