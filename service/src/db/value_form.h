#pragma once
// The decimal form values travel in (db/ only): a plain decimal's canonical text, with no sign on zero,
// no leading zeros before the point and no trailing zeros after it, and the largest integer a JSON
// number carries exactly. The Json encoders and the direct JSON text writers share these, so a value
// reads the same whichever path wrote it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorva::value_form {

inline constexpr std::int64_t kMaxSafe = 9007199254740991LL;  // 2^53 - 1

// Bytes as PostgreSQL's bytea text writes them: "\\x" and hex digits.
inline bool hex_binary(std::string_view text) { return text.size() >= 2 && text[0] == '\\' && text[1] == 'x'; }
// A boolean column's yes: t, true or 1.
inline bool true_text(std::string_view text) { return text == "t" || text == "true" || text == "1"; }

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

// "-0012.3400" → "-12.34"; "0.000" → "0"; returns "" for text that is not a plain decimal.
inline std::string canonical_decimal(std::string_view text) {
  std::string out;
  if (append_canonical_decimal(out, text) < 0) return "";
  return out;
}

}  // namespace zorva::value_form
