#include "db/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
    case ValueKind::Integer:
      return encode_integer_text(text);
    case ValueKind::Decimal:
      return encode_decimal_text(text);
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

// Appends the canonical form of a plain decimal ("-0012.3400" → "-12.34") and returns its count of
// significant digits, or -1 (nothing appended) for text that is not a plain decimal.
template <class Out>
int append_canonical_decimal(Out& out, std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t whole_begin = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const size_t whole_end = i;
  size_t fraction_begin = i, fraction_end = i;
  if (i < text.size() && text[i] == '.') {
    fraction_begin = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    fraction_end = i;
  }
  if (i != text.size() || (whole_end == whole_begin && fraction_end == fraction_begin)) return -1;
  size_t w = whole_begin;
  while (w < whole_end && text[w] == '0') ++w;
  size_t f = fraction_end;
  while (f > fraction_begin && text[f - 1] == '0') --f;
  const bool zero = w == whole_end && f == fraction_begin;
  if (negative && !zero) out += '-';
  if (w == whole_end)
    out += '0';
  else
    out.append(text.data() + w, whole_end - w);
  int significant = static_cast<int>(whole_end - w);
  if (f > fraction_begin) {
    out += '.';
    out.append(text.data() + fraction_begin, f - fraction_begin);
    size_t lead = fraction_begin;
    if (w == whole_end)
      while (lead < f && text[lead] == '0') ++lead;
    significant += static_cast<int>(f - lead);
  }
  return significant;
}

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
    // Validate one UTF-8 sequence; anything malformed becomes U+FFFD.
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    bool ok = len > 0 && i + len <= size;
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(data[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3) {
      const unsigned char c1 = static_cast<unsigned char>(data[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && len == 4) {
      const unsigned char c1 = static_cast<unsigned char>(data[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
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

// Small pieces (keys, numbers, short texts) are copied byte by byte in place; a library call costs
// more than the copy. The attribute keeps the compiler from turning the loop back into that call.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void TextOut::copy(char* to, const char* from,
                                                                                 std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
}

void TextOut::grow(std::size_t n) {
  const std::size_t used = size();
  buffer_.resize(std::max({buffer_.size() * 2, used + n, std::size_t{256}}));
  at_ = buffer_.data() + used;
  end_ = buffer_.data() + buffer_.size();
}

void TextOut::reserve(std::size_t n) {
  if (n > buffer_.size()) reserve_more(n - size());
}

std::string TextOut::take() {
  buffer_.resize(size());
  std::string text = std::move(buffer_);
  buffer_ = std::string();
  at_ = end_ = buffer_.data();
  return text;
}

RowsWriter::RowsWriter(const std::vector<std::string>& keys, RowLimit limit) : limit_(limit) {
  for (const auto& key : keys) {
    std::string text;
    append_string(text, key);
    keys_.push_back(text + ":");
  }
  out_.reserve(4096);
  out_ += '[';
}

bool RowsWriter::accepts_row() {
  if ((limit_.rows > 0 && count_ >= limit_.rows) || (limit_.bytes > 0 && size() >= limit_.bytes)) {
    truncated_ = true;
    return false;
  }
  return true;
}

void RowsWriter::begin_row() {
  if (out_.size() >= kChunkBytes) {
    // A full piece is put aside as it stands: the text never moves once written.
    done_bytes_ += out_.size();
    done_.push_back(out_.take());
    out_.reserve(kChunkBytes + kChunkBytes / 4);
  }
  if (count_ > 0) out_ += ',';
  out_ += '{';
}

TextOut& RowsWriter::value(size_t column) {
  if (column > 0) out_ += ',';
  out_ += keys_[column];
  return out_;
}

void RowsWriter::end_row() {
  out_ += '}';
  ++count_;
}

std::vector<std::string> RowsWriter::finish_pieces() {
  out_ += ']';
  done_.push_back(out_.take());
  return std::move(done_);
}

std::string RowsWriter::finish() {
  std::vector<std::string> pieces = finish_pieces();
  if (pieces.size() == 1) return std::move(pieces.front());
  std::string text;
  text.reserve(done_bytes_ + pieces.back().size());
  for (const auto& piece : pieces) text += piece;
  return text;
}

}  // namespace zorva::json_text
