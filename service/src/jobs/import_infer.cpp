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

ColumnInference::ColumnInference(const std::vector<std::string>& headers) : columns_(headers.size()) {
  for (std::size_t c = 0; c < headers.size(); ++c) {
    std::string name = headers[c];
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "id") {
      id_column_ = c;
      break;
    }
  }
}

void ColumnInference::add(const std::vector<Cell>& row) {
  ++rows_;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (c >= row.size() || !row[c]) continue;
    Column& k = columns_[c];
    const std::string& v = *row[c];
    k.max_len = std::max(k.max_len, v.size());
    if (v.empty()) {
      k.ints = k.decimals = k.dates = k.datetimes = false;
      continue;
    }
    k.any = true;
    int id = 0, fd = 0;
    if (is_integer(v)) {
      k.max_int = std::max(k.max_int, static_cast<int>(v.size() - ((v[0] == '-' || v[0] == '+') ? 1 : 0)));
    } else {
      k.ints = false;
      if (k.decimals && is_decimal(v, id, fd)) {
        k.max_int = std::max(k.max_int, id);
        k.max_frac = std::max(k.max_frac, fd);
      } else {
        k.decimals = false;
      }
    }
    if (k.dates && !is_date(v)) k.dates = false;
    if (k.datetimes && !is_datetime(v) && !is_date(v)) k.datetimes = false;
  }
  // The id column's values, while they can still make a key (whole numbers that fit, every row).
  if (id_column_ && id_usable_) {
    const std::size_t c = *id_column_;
    const Cell* cell = c < row.size() ? &row[c] : nullptr;
    const auto digits = [](const std::string& v) { return v.size() - ((v[0] == '-' || v[0] == '+') ? 1 : 0); };
    if (!cell || !*cell || (*cell)->empty() || !is_integer(**cell) || digits(**cell) > 18) {
      id_usable_ = false;
      ids_ = {};
    } else {
      ids_.push_back(std::stoll(**cell));
    }
  }
}

std::vector<ColumnGuess> ColumnInference::guesses() const {
  std::vector<ColumnGuess> out(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const Column& k = columns_[c];
    // Types leave room for later rows: text up to 255 characters is VARCHAR(255) (longer is TEXT), a
    // decimal takes at least 15 digits in all, a big whole number at least 38.
    ColumnGuess& g = out[c];
    g.max_length = k.max_len <= kShortText ? kShortText : k.max_len;
    if (!k.any)
      g.kind = Inferred::LongText;
    else if (k.ints && k.max_int <= 18)
      g.kind = Inferred::Integer;
    else if (k.ints) {
      g.kind = Inferred::BigNumber;
      g.precision = k.max_int > 60 ? k.max_int : std::max(k.max_int, 38);
    } else if (k.decimals && k.max_int + k.max_frac <= 60) {
      g.kind = Inferred::Decimal;
      g.precision = std::max(k.max_int + k.max_frac, 15);
      g.scale = k.max_frac;
    } else if (k.dates)
      g.kind = Inferred::Date;
    else if (k.datetimes)
      g.kind = Inferred::DateTime;
    else
      g.kind = k.max_len <= kShortText ? Inferred::ShortText : Inferred::LongText;
    // Integers with more digits than any engine's numeric allows stay text.
    if (g.kind == Inferred::BigNumber && g.precision > 60) g.kind = Inferred::LongText;
  }
  return out;
}

std::optional<std::size_t> ColumnInference::key() const {
  if (!id_column_ || !id_usable_ || rows_ == 0 || ids_.size() != rows_) return std::nullopt;
  if (guesses()[*id_column_].kind != Inferred::Integer) return std::nullopt;
  std::vector<long long> sorted = ids_;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  return id_column_;
}

std::vector<ColumnGuess> infer_columns(const Sheet& sheet) {
  ColumnInference inference(sheet.headers);
  for (const auto& row : sheet.rows) inference.add(row);
  return inference.guesses();
}

std::optional<std::size_t> key_column(const Sheet& sheet, const std::vector<ColumnGuess>&) {
  ColumnInference inference(sheet.headers);
  for (const auto& row : sheet.rows) inference.add(row);
  return inference.key();
}

std::string column_type(const ColumnGuess& g, const std::string& engine) {
  return sql_dialect(engine_id(engine)).inferred_type(g);
}

}  // namespace zorva::importing
