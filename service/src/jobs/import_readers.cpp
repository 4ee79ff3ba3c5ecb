#include "jobs/import_readers.h"

#include "common/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace zorva::importing {

namespace {

std::string line_label(std::size_t line) { return "Line " + std::to_string(line); }

std::string megabytes(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

void ReadBudget::check_now() const {
  if (limits_.check) limits_.check();
}

void ReadBudget::bytes(std::size_t bytes) {
  used_ += bytes;
  if (used_ > limits_.max_bytes)
    throw ImportError("The file holds more than " + megabytes(limits_.max_bytes) +
                      " of values once unpacked, more than an import takes at once; the import is refused "
                      "(split the file, or import it as CSV)");
}

void ReadBudget::give_back(std::size_t bytes) { used_ -= std::min(used_, bytes); }

void ReadBudget::cell(std::size_t size) {
  bytes(size + sizeof(Cell));
  if ((++cells_ & 4095) == 0) check_now();
}

void ReadBudget::columns(std::size_t count) const {
  if (count > limits_.max_columns)
    throw ImportError("The file has more than " + std::to_string(limits_.max_columns) +
                      " columns, more than a table can have; the import is refused");
}

void ReadBudget::input(std::size_t offset) {
  if (offset - input_mark_ < (1u << 20)) return;
  input_mark_ = offset;
  check_now();
}

std::string as_utf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (text::valid_utf8(bytes)) return std::string(bytes);
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw ImportError("The file is not UTF-8 text");
  std::string out;
  out.resize(bytes.size() * 3 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* o = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) {
      // The five bytes Windows-1252 leaves undefined: kept as the matching C1 control characters.
      const auto c = static_cast<unsigned char>(*in);
      *o++ = static_cast<char>(0xC2);
      *o++ = static_cast<char>(c);
      out_left -= 2;
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

std::string_view utf8_view(std::string_view bytes, std::string& storage) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (text::valid_utf8(bytes)) return bytes;
  storage = as_utf8(bytes);
  return storage;
}

std::vector<std::string> unique_headers(const std::vector<std::string>& raw, std::vector<std::string>* notes) {
  std::vector<std::string> out;
  out.reserve(raw.size());
  std::unordered_set<std::string> seen;              // lower-case names taken
  std::unordered_map<std::string, int> next_suffix;  // lower-case base → the suffix to try first
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    std::string name = raw[i];
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    const auto first =
        std::find_if(name.begin(), name.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    name.erase(name.begin(), first);
    const std::string base = name.empty() ? "column_" + std::to_string(i + 1) : name;
    std::string candidate = base;
    if (seen.count(lower(candidate))) {
      // Each base remembers where its numbering got to, so n copies of one name cost n steps, not n².
      int& n = next_suffix.try_emplace(lower(base), 2).first->second;
      do candidate = base + "_" + std::to_string(n++);
      while (seen.count(lower(candidate)));
    }
    if (notes && candidate != raw[i])
      notes->push_back("Column " + std::to_string(i + 1) +
                       (raw[i].empty() ? " has no header" : " header '" + raw[i] + "'") + ": named " + candidate);
    seen.insert(lower(candidate));
    out.push_back(std::move(candidate));
  }
  return out;
}

Sheet read_delimited(std::string_view text, char separator, const ReadLimits& limits) {
  std::vector<std::vector<Cell>> rows;
  Sheet sheet = scan_delimited(
      text, separator, limits, [&](std::vector<Cell>& row) { rows.push_back(std::move(row)); }, true);
  sheet.rows = std::move(rows);
  return sheet;
}

Sheet scan_delimited(std::string_view text, char separator, const ReadLimits& limits, const RowSink& on_row,
                     bool holding, const HeaderSink& on_header) {
  Sheet sheet;
  ReadBudget budget(limits);
  std::size_t row_bytes = 0;
  std::vector<Cell> row;
  std::string field;
  bool quoted = false;     // the current field began with a quote
  bool in_quotes = false;  // inside the quotes
  bool field_started = false;
  std::size_t line = 1, row_line = 1;
  bool header_done = false;
  std::vector<std::string> header;
  std::size_t extra_fields = 0;

  auto end_field = [&] {
    // Fields past the header's are only counted (the row is refused at its end), and a header wider
    // than any table is refused at once: a line of commas never becomes millions of cells.
    if (header_done && row.size() >= header.size()) {
      ++extra_fields;
      field.clear();
      quoted = false;
      field_started = false;
      return;
    }
    budget.columns(row.size() + 1);
    budget.cell(field.size());
    row_bytes += field.size() + sizeof(Cell);
    if (!quoted && field.empty())
      row.emplace_back(std::nullopt);
    else
      row.emplace_back(field);
    field.clear();
    quoted = false;
    field_started = false;
  };
  auto end_row = [&] {
    end_field();
    if (!header_done) {
      for (const auto& c : row) header.push_back(c.value_or(""));
      header_done = true;
      sheet.headers = unique_headers(header, &sheet.notes);
      if (on_header) on_header(sheet.headers);
    } else if (!(row.size() == 1 && !row[0] && extra_fields == 0)) {  // a blank line is skipped
      if (row.size() + extra_fields != header.size())
        throw ImportError(line_label(row_line) + " has " + std::to_string(row.size() + extra_fields) +
                          " fields; the header has " + std::to_string(header.size()));
      on_row(row);
    }
    // Rows handed on and not held by the reader no longer count.
    if (!holding) budget.give_back(row_bytes);
    row_bytes = 0;
    row = {};
    row.reserve(header.size());
    extra_fields = 0;
  };

  for (size_t i = 0; i < text.size(); ++i) {
    budget.input(i);
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"' && !field_started) {
      quoted = in_quotes = field_started = true;
    } else if (c == '"' && separator == '\t') {
      field += c;  // tab-separated text is often written without quoting: a quote inside a field is text
      field_started = true;
    } else if (c == '"') {
      throw ImportError(line_label(line) +
                        ": a quote inside an unquoted field (put the field in quotes and double the quote)");
    } else if (c == separator) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
      ++line;
      row_line = line;
    } else {
      if (quoted) throw ImportError(line_label(line) + ": text after a closing quote");
      field += c;
      field_started = true;
    }
  }
  if (in_quotes) throw ImportError(line_label(row_line) + ": a quoted field is not closed before the end of the file");
  if (field_started || !row.empty()) end_row();
  if (!header_done || header.empty() || (header.size() == 1 && header[0].empty()))
    throw ImportError("The file is empty: it has no header row");
  return sheet;
}

}  // namespace zorva::importing
