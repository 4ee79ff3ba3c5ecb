// Column types for a table made by an import, by what every value of a column looks like: whole
// numbers, plain decimals, dates, date-times, else text by its longest value.
#include "db/engine_registry.h"
#include "jobs/import_readers.h"

#include <algorithm>
#include <cctype>

namespace zorva::importing {

namespace {

bool is_integer(const std::string& v) {
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  if (i >= v.size()) return false;
  if (v.size() - i > 1 && v[i] == '0') return false;  // a leading zero (codes, phone numbers) stays text
  return std::all_of(v.begin() + static_cast<long>(i), v.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Plain decimal notation: digits, one point, digits (no exponent, no leading zeros before digits).
bool is_decimal(const std::string& v, int& int_digits, int& frac_digits) {
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  const size_t dot = v.find('.');
  if (dot == std::string::npos || dot == i || dot + 1 >= v.size()) return false;
  for (size_t k = i; k < v.size(); ++k)
    if (k != dot && !std::isdigit(static_cast<unsigned char>(v[k]))) return false;
  if (dot - i > 1 && v[i] == '0') return false;
  int_digits = static_cast<int>(dot - i);
  frac_digits = static_cast<int>(v.size() - dot - 1);
  return true;
}

bool digits_at(const std::string& v, size_t at, size_t n) {
  if (at + n > v.size()) return false;
  for (size_t k = at; k < at + n; ++k)
    if (!std::isdigit(static_cast<unsigned char>(v[k]))) return false;
  return true;
}

bool is_date(const std::string& v) {
  return v.size() == 10 && digits_at(v, 0, 4) && v[4] == '-' && digits_at(v, 5, 2) && v[7] == '-' && digits_at(v, 8, 2);
}

bool is_datetime(const std::string& v) {
  if (v.size() < 19 || !is_date(v.substr(0, 10)) || (v[10] != ' ' && v[10] != 'T')) return false;
  if (!(digits_at(v, 11, 2) && v[13] == ':' && digits_at(v, 14, 2) && v[16] == ':' && digits_at(v, 17, 2)))
    return false;
  if (v.size() == 19) return true;
  return v[19] == '.' && v.size() > 20 && v.size() <= 26 && digits_at(v, 20, v.size() - 20);
}

constexpr std::size_t kShortText = 255;

}  // namespace

std::vector<ColumnGuess> infer_columns(const Sheet& sheet) {
  std::vector<ColumnGuess> out(sheet.headers.size());
  for (size_t c = 0; c < out.size(); ++c) {
    bool any = false, ints = true, decimals = true, dates = true, datetimes = true;
    int max_int = 0, max_frac = 0;
    std::size_t max_len = 0;
    for (const auto& row : sheet.rows) {
      if (c >= row.size() || !row[c]) continue;
      const std::string& v = *row[c];
      max_len = std::max(max_len, v.size());
      if (v.empty()) {
        ints = decimals = dates = datetimes = false;
        continue;
      }
      any = true;
      int id = 0, fd = 0;
      if (is_integer(v)) {
        max_int = std::max(max_int, static_cast<int>(v.size() - ((v[0] == '-' || v[0] == '+') ? 1 : 0)));
      } else {
        ints = false;
        if (decimals && is_decimal(v, id, fd)) {
          max_int = std::max(max_int, id);
          max_frac = std::max(max_frac, fd);
        } else {
          decimals = false;
        }
      }
      if (dates && !is_date(v)) dates = false;
      if (datetimes && !is_datetime(v) && !is_date(v)) datetimes = false;
    }
    // Types leave room for later rows: text up to 255 characters is VARCHAR(255) (longer is TEXT), a
    // decimal takes at least 15 digits in all, a big whole number at least 38.
    ColumnGuess& g = out[c];
    g.max_length = max_len <= kShortText ? kShortText : max_len;
    if (!any)
      g.kind = Inferred::LongText;
    else if (ints && max_int <= 18)
      g.kind = Inferred::Integer;
    else if (ints) {
      g.kind = Inferred::BigNumber;
      g.precision = max_int > 60 ? max_int : std::max(max_int, 38);
    } else if (decimals && max_int + max_frac <= 60) {
      g.kind = Inferred::Decimal;
      g.precision = std::max(max_int + max_frac, 15);
      g.scale = max_frac;
    } else if (dates)
      g.kind = Inferred::Date;
    else if (datetimes)
      g.kind = Inferred::DateTime;
    else
      g.kind = max_len <= kShortText ? Inferred::ShortText : Inferred::LongText;
    // Integers with more digits than any engine's numeric allows stay text.
    if (g.kind == Inferred::BigNumber && g.precision > 60) g.kind = Inferred::LongText;
  }
  return out;
}

std::optional<std::size_t> key_column(const Sheet& sheet, const std::vector<ColumnGuess>& guesses) {
  for (std::size_t c = 0; c < sheet.headers.size() && c < guesses.size(); ++c) {
    std::string name = sheet.headers[c];
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name != "id") continue;
    if (guesses[c].kind != Inferred::Integer || sheet.rows.empty()) return std::nullopt;
    std::vector<long long> values;
    values.reserve(sheet.rows.size());
    for (const auto& row : sheet.rows) {
      if (c >= row.size() || !row[c] || row[c]->empty()) return std::nullopt;
      values.push_back(std::stoll(*row[c]));
    }
    std::sort(values.begin(), values.end());
    if (std::adjacent_find(values.begin(), values.end()) != values.end()) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

std::string column_type(const ColumnGuess& g, const std::string& engine) {
  return sql_dialect(engine_id(engine)).inferred_type(g);
}

}  // namespace zorva::importing
