// Direct JSON text of result values, written into a std::string or a TextOut by one template per
// kind of value, so both outputs follow the same encoding rules as the Json encoders of value.cpp.
#include "db/value.h"
#include "db/value_form.h"

#include "common/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zorva::json_text {

namespace {

// Bytes that a JSON string carries as they are: printable ASCII other than the quote and the backslash.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainBytes kPlain;

constexpr char kDigitsUpper[] = "0123456789ABCDEF";

// std::string seen through the few operations the writers below use.
struct StringOut {
  std::string& s;
  void reserve_more(std::size_t n) { s.reserve(s.size() + n); }
  void push_back(char c) { s.push_back(c); }
  void append(const char* text, std::size_t n) { s.append(text, n); }
  StringOut& operator+=(char c) {
    s.push_back(c);
    return *this;
  }
  StringOut& operator+=(std::string_view text) {
    s.append(text);
    return *this;
  }
  std::size_t size() const { return s.size(); }
  void clear_to(std::size_t n) { s.resize(n); }
};

using value_form::append_canonical_decimal;
using value_form::canonical_decimal;
using value_form::hex_binary;
using value_form::kMaxSafe;
using value_form::true_text;

template <class Out>
void string_to(Out& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out.reserve_more(s.size() + 2);
  out += '"';
  const char* data = s.data();
  const size_t size = s.size();
  size_t i = 0;
  while (i < size) {
    // Runs of plain bytes are copied at once.
    size_t run = i;
    while (run < size && kPlain.plain[static_cast<unsigned char>(data[run])]) ++run;
    if (run > i) {
      out.append(data + i, run - i);
      i = run;
      if (i == size) break;
    }
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default: {
          const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          out.append(escaped, 6);
        }
      }
      ++i;
      continue;
    }
    // One UTF-8 sequence; anything malformed becomes U+FFFD.
    const size_t len = text::decode_at(s, i).length;
    if (len > 0) {
      out.append(data + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out += '"';
}

template <class Out>
void integer_to(Out& out, std::int64_t value) {
  char buffer[32];
  const bool quoted = value > kMaxSafe || value < -kMaxSafe;
  char* at = buffer;
  if (quoted) *at++ = '"';
  at = std::to_chars(at, buffer + sizeof buffer - 1, value).ptr;
  if (quoted) *at++ = '"';
  out.append(buffer, static_cast<std::size_t>(at - buffer));
}

template <class Out>
void integer_text_to(Out& out, std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (!text.empty() && text[0] == '-') {
    std::int64_t v = 0;
    auto [stop, ec] = std::from_chars(begin, end, v);
    if (ec == std::errc() && stop == end) return integer_to(out, v);
  } else {
    std::uint64_t v = 0;
    auto [stop, ec] = std::from_chars(begin, end, v);
    if (ec == std::errc() && stop == end) {
      if (v > static_cast<std::uint64_t>(kMaxSafe)) {
        char buffer[24];
        out += '"';
        out.append(buffer, static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer));
        out += '"';
        return;
      }
      return integer_to(out, static_cast<std::int64_t>(v));
    }
  }
  string_to(out, text);
}

template <class Out>
void decimal_text_to(Out& out, std::string_view text) {
  // Up to 15 significant digits a decimal always survives a double unchanged, so its canonical form
  // is the number's shortest form; longer ones are checked the long way.
  const size_t at = out.size();
  const int significant = append_canonical_decimal(out, text);
  if (significant >= 0 && significant <= 15 && out.size() - at <= 40) return;  // far from the ends of a double's range
  out.clear_to(at);
  const Json value = encode_decimal_text(text);
  if (value.is_string())
    string_to(out, value.get<std::string>());
  else
    out += canonical_decimal(text);
}

template <class Out>
void double_to(Out& out, double value) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "\"NaN\"" : value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

template <class Out>
void binary_to(Out& out, std::string_view bytes) {
  out.reserve_more(4 + bytes.size() * 2);
  out += "\"0x";
  for (unsigned char c : bytes) {
    out.push_back(kDigitsUpper[c >> 4]);
    out.push_back(kDigitsUpper[c & 15]);
  }
  out += '"';
}

template <class Out>
void text_value_to(Out& out, ValueKind kind, std::string_view text) {
  switch (kind) {
    case ValueKind::Integer:
      integer_text_to(out, text);
      return;
    case ValueKind::Decimal:
      decimal_text_to(out, text);
      return;
    case ValueKind::ExactDecimal:
      string_to(out, text);
      return;
    case ValueKind::Floating: {
      double value = 0;
      auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec == std::errc() && stop == text.data() + text.size() && !text.empty() && text[0] != 'i' && text[0] != 'I' &&
          text[0] != 'n' && text[0] != 'N') {
        double_to(out, value);
        return;
      }
      const Json slow = encode_text_value(kind, text);  // infinities, NaN and forms only strtod reads
      if (slow.is_number())
        double_to(out, slow.get<double>());
      else
        string_to(out, slow.get<std::string>());
      return;
    }
    case ValueKind::Binary:
      binary_to(out, text);
      return;
    case ValueKind::HexBinary:
      if (hex_binary(text)) {
        out += "\"0x";
        for (char c : text.substr(2)) out.push_back((c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c);
        out += '"';
      } else {
        string_to(out, text);
      }
      return;
    case ValueKind::Boolean:
      out += true_text(text) ? "true" : "false";
      return;
    case ValueKind::Text:
      string_to(out, text);
      return;
  }
}

}  // namespace

#define ZORVA_BOTH_OUTS(name, impl, Param)   \
  void name(std::string& out, Param value) { \
    StringOut to{out};                       \
    impl(to, value);                         \
  }                                          \
  void name(TextOut& out, Param value) { impl(out, value); }
ZORVA_BOTH_OUTS(append_string, string_to, std::string_view)
ZORVA_BOTH_OUTS(append_integer, integer_to, std::int64_t)
ZORVA_BOTH_OUTS(append_integer_text, integer_text_to, std::string_view)
ZORVA_BOTH_OUTS(append_decimal_text, decimal_text_to, std::string_view)
ZORVA_BOTH_OUTS(append_double, double_to, double)
ZORVA_BOTH_OUTS(append_binary, binary_to, std::string_view)
#undef ZORVA_BOTH_OUTS

void append_text_value(std::string& out, ValueKind kind, std::string_view text) {
  StringOut to{out};
  text_value_to(to, kind, text);
}
void append_text_value(TextOut& out, ValueKind kind, std::string_view text) { text_value_to(out, kind, text); }

}  // namespace zorva::json_text
