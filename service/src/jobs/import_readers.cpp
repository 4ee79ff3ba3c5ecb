#include "jobs/import_readers.h"

#include "common/utf8.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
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

void ReadBudget::refuse() const {
  throw ImportError("The file holds more than " + megabytes(limits_.max_bytes) +
                    " of values once unpacked, more than an import takes at once; the import is refused "
                    "(split the file, or import it as CSV)");
}

void ReadBudget::bytes(std::size_t bytes) {
  used_ += bytes;
  if (used_ > limits_.max_bytes) refuse();
}

void ReadBudget::growing(std::size_t bytes) const {
  if (bytes > limits_.max_bytes - std::min(used_, limits_.max_bytes)) refuse();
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

void Utf8Check::feed(std::string_view s) {
  std::size_t i = 0;
  // First the character the previous piece ended inside of.
  while (ok_ && !pending_.empty() && i < s.size()) {
    pending_ += s[i++];
    const std::size_t length = text::decode_at(pending_, 0).length;
    if (length == pending_.size())
      pending_.clear();
    else if (length != 0 || pending_.size() >= 4 || (static_cast<unsigned char>(pending_.back()) & 0xC0) != 0x80)
      ok_ = false;
  }
  while (ok_ && i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = text::decode_at(s, i).length;
    if (length != 0) {
      i += length;
      continue;
    }
    // A sequence cut by the piece's end waits for the next piece; anything else is not UTF-8.
    const std::size_t expected = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    bool cut = expected != 0 && s.size() - i < expected;
    for (std::size_t k = i + 1; cut && k < s.size(); ++k) cut = (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    if (!cut) {
      ok_ = false;
      break;
    }
    pending_.assign(s.substr(i));
    break;
  }
}

std::string windows_1252_to_utf8(std::string_view bytes) {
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

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}

TextDecoder::TextDecoder(const std::string& encoding) {
  std::string name;
  for (char c : encoding) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "utf-8" || name == "utf8" || name == "utf8mb4" || name.empty())
    chosen_ = "UTF-8";
  else if (name == "latin1" || name == "windows-1252" || name == "cp1252")
    chosen_ = "WINDOWS-1252";
  else if (name == "gbk")
    chosen_ = "GBK";
  else if (name == "ucs2" || name == "utf16" || name == "utf-16" || name == "utf16le")
    chosen_ = "UTF-16LE";
  else
    throw ImportError("Unknown encoding: " + encoding + " (use utf-8, latin1, gbk, ucs2 or utf16)");
}

TextDecoder::~TextDecoder() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

void TextDecoder::open(const char* from) {
  if (std::string_view(from) == "UTF-8") {
    kind_ = Kind::Utf8;
    return;
  }
  if (std::string_view(from) == "WINDOWS-1252") {
    kind_ = Kind::Windows1252;
    return;
  }
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw ImportError(std::string("The encoding ") + from + " is not available");
  iconv_ = cd;
  kind_ = Kind::Iconv;
  unit_ = std::string_view(from).rfind("UTF-16", 0) == 0 ? 2 : 1;
}

void TextDecoder::feed(std::string_view bytes, std::string& out) {
  if (!started_) {
    // The mark is looked for once the first three bytes are here.
    carry_.append(bytes);
    if (carry_.size() < 3) return;
    started_ = true;
    std::string first;
    first.swap(carry_);
    std::string_view text = first;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
      open("UTF-8");
      text.remove_prefix(3);
    } else if (text.substr(0, 2) == "\xFF\xFE") {
      open("UTF-16LE");
      text.remove_prefix(2);
    } else if (text.substr(0, 2) == "\xFE\xFF") {
      open("UTF-16BE");
      text.remove_prefix(2);
    } else {
      open(chosen_.c_str());
    }
    decode(text, out, false);
    return;
  }
  decode(bytes, out, false);
}

void TextDecoder::finish(std::string& out) {
  if (!started_) {
    started_ = true;
    std::string first;
    first.swap(carry_);
    std::string_view text = first;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
      open(text[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE");
      text.remove_prefix(2);
    } else {
      open(chosen_.c_str());
    }
    decode(text, out, true);
    return;
  }
  decode({}, out, true);
}

void TextDecoder::decode(std::string_view bytes, std::string& out, bool last) {
  std::string joined;
  if (!carry_.empty()) {
    joined = carry_ + std::string(bytes);
    carry_.clear();
    bytes = joined;
  }
  if (kind_ == Kind::Windows1252) {
    out += windows_1252_to_utf8(bytes);
    return;
  }
  if (kind_ == Kind::Utf8) {
    std::size_t i = 0, plain = 0;
    while (i < bytes.size()) {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      if (lead < 0x80) {
        ++i;
        continue;
      }
      const std::size_t length = text::decode_at(bytes, i).length;
      if (length != 0) {
        i += length;
        continue;
      }
      // A character cut by the block's end waits for the next block.
      const std::size_t expected = (lead & 0xE0) == 0xC0   ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
      bool cut = !last && expected != 0 && bytes.size() - i < expected;
      for (std::size_t k = i + 1; cut && k < bytes.size(); ++k)
        cut = (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
      out.append(bytes.substr(plain, i - plain));
      if (cut) {
        carry_.assign(bytes.substr(i));
        return;
      }
      out += kReplacement;
      ++replaced_;
      plain = ++i;
    }
    out.append(bytes.substr(plain));
    return;
  }
  auto cd = static_cast<iconv_t>(iconv_);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buffer[1 << 14];
  while (in_left > 0) {
    char* o = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(cd, &in, &in_left, &o, &out_left);
    out.append(buffer, sizeof buffer - out_left);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && !last) {  // a character cut by the block's end
      carry_.assign(in, in_left);
      return;
    }
    out += kReplacement;  // a unit the encoding cannot read (or a character the input ended inside of)
    ++replaced_;
    const std::size_t skip = std::min(unit_, in_left);
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

std::string as_utf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (text::valid_utf8(bytes)) return std::string(bytes);
  return windows_1252_to_utf8(bytes);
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

DelimitedScanner::DelimitedScanner(char separator, const ReadLimits& limits, RowSink on_row, bool holding,
                                   HeaderSink on_header)
    : separator_(separator),
      limits_(limits),
      budget_(limits_),
      on_row_(std::move(on_row)),
      on_header_(std::move(on_header)),
      holding_(holding) {}

void DelimitedScanner::end_field() {
  // Fields past the header's are only counted (the row is refused at its end), and a header wider
  // than any table is refused at once: a line of commas never becomes millions of cells.
  if (header_done_ && row_.size() >= header_.size()) {
    ++extra_fields_;
    field_.clear();
    quoted_ = false;
    field_started_ = false;
    return;
  }
  budget_.columns(row_.size() + 1);
  budget_.cell(field_.size());
  row_bytes_ += field_.size() + sizeof(Cell);
  if (!quoted_ && field_.empty())
    row_.emplace_back(std::nullopt);
  else
    row_.emplace_back(std::move(field_));
  field_ = std::string();
  quoted_ = false;
  field_started_ = false;
}

void DelimitedScanner::end_row() {
  end_field();
  if (!header_done_) {
    for (const auto& c : row_) header_.push_back(c.value_or(""));
    header_done_ = true;
    sheet_.headers = unique_headers(header_, &sheet_.notes);
    if (on_header_) on_header_(sheet_.headers);
  } else if (!(row_.size() == 1 && !row_[0] && extra_fields_ == 0)) {  // a blank line is skipped
    if (row_.size() + extra_fields_ != header_.size())
      throw ImportError(line_label(row_line_) + " has " + std::to_string(row_.size() + extra_fields_) +
                        " fields; the header has " + std::to_string(header_.size()));
    on_row_(row_);
  }
  // Rows handed on and not held by the reader no longer count.
  if (!holding_) budget_.give_back(row_bytes_);
  row_bytes_ = 0;
  row_ = {};
  row_.reserve(header_.size());
  extra_fields_ = 0;
}

void DelimitedScanner::feed(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end) {
    if (skip_lf_) {  // the line feed of a CR LF pair
      skip_lf_ = false;
      if (*p == '\n') {
        ++p;
        continue;
      }
    }
    if (in_quotes_) {
      // Everything up to the next quote is the field's text, line breaks included.
      const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
      const char* stop = quote ? quote : end;
      line_ += static_cast<std::size_t>(std::count(p, stop, '\n'));
      field_.append(p, stop);
      budget_.growing(field_.size());
      p = stop;
      if (quote) {
        in_quotes_ = false;  // a closing quote, unless a second one follows
        quote_closed_ = true;
        ++p;
      }
      continue;
    }
    const char c = *p;
    if (quote_closed_) {
      quote_closed_ = false;
      if (c == '"') {  // "" inside quotes: one quote of the text
        field_ += '"';
        in_quotes_ = true;
        ++p;
        continue;
      }
    }
    if (c == '"' && !field_started_) {
      quoted_ = in_quotes_ = field_started_ = true;
    } else if (c == '"' && separator_ == '\t') {
      field_ += c;  // tab-separated text is often written without quoting: a quote inside a field is text
      field_started_ = true;
    } else if (c == '"') {
      throw ImportError(line_label(line_) +
                        ": a quote inside an unquoted field (put the field in quotes and double the quote)");
    } else if (c == separator_) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      skip_lf_ = c == '\r';
      end_row();
      budget_.input(offset_ + static_cast<std::size_t>(p - begin));
      ++line_;
      row_line_ = line_;
    } else {
      if (quoted_) throw ImportError(line_label(line_) + ": text after a closing quote");
      // A run of plain text, taken at once.
      const char* run = p + 1;
      while (run < end && *run != separator_ && *run != '"' && *run != '\r' && *run != '\n') ++run;
      field_.append(p, run);
      budget_.growing(field_.size());
      field_started_ = true;
      p = run;
      continue;
    }
    ++p;
  }
  offset_ += text.size();
  budget_.input(offset_);
}

Sheet DelimitedScanner::finish() {
  if (in_quotes_)
    throw ImportError(line_label(row_line_) + ": a quoted field is not closed before the end of the file");
  if (field_started_ || !row_.empty()) end_row();
  if (!header_done_ || header_.empty() || (header_.size() == 1 && header_[0].empty()))
    throw ImportError("The file is empty: it has no header row");
  return std::move(sheet_);
}

Sheet scan_delimited(std::string_view text, char separator, const ReadLimits& limits, const RowSink& on_row,
                     bool holding, const HeaderSink& on_header) {
  DelimitedScanner scanner(separator, limits, on_row, holding, on_header);
  scanner.feed(text);
  return scanner.finish();
}

namespace {

// Reads a file from its start a block at a time into `sink`; throws ImportError when it cannot be read.
void read_blocks(int fd, const std::function<void(std::string_view)>& sink) {
  std::vector<char> block(1 << 20);
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ImportError(std::string("The file cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    at += n;
    sink(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace

TextEncoding file_encoding(int fd) {
  Utf8Check check;
  bool first = true;
  read_blocks(fd, [&](std::string_view block) {
    if (first && block.substr(0, 3) == "\xEF\xBB\xBF") block.remove_prefix(3);
    first = false;
    check.feed(block);
  });
  return check.valid() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

void read_text_file(int fd, const std::function<void(std::string_view)>& sink, TextEncoding& encoding) {
  // Whether the whole file is UTF-8 (else it is read as Windows-1252) is settled by a first reading.
  if (encoding == TextEncoding::Unknown) encoding = file_encoding(fd);
  bool first = true;
  read_blocks(fd, [&](std::string_view block) {
    if (first && block.substr(0, 3) == "\xEF\xBB\xBF") block.remove_prefix(3);
    first = false;
    if (encoding == TextEncoding::Utf8)
      sink(block);
    else
      sink(windows_1252_to_utf8(block));
  });
}

Sheet scan_delimited_file(int fd, char separator, const ReadLimits& limits, const RowSink& on_row,
                          const HeaderSink& on_header, TextEncoding* encoding) {
  TextEncoding own = TextEncoding::Unknown;
  DelimitedScanner scanner(separator, limits, on_row, false, on_header);
  read_text_file(
      fd, [&](std::string_view text) { scanner.feed(text); }, encoding ? *encoding : own);
  return scanner.finish();
}

Sheet scan_delimited_file(const std::string& path, char separator, const ReadLimits& limits, const RowSink& on_row,
                          const HeaderSink& on_header, TextEncoding* encoding) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ImportError("The file " + path + " cannot be read: " + std::strerror(errno));
  try {
    Sheet sheet = scan_delimited_file(fd, separator, limits, on_row, on_header, encoding);
    ::close(fd);
    return sheet;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace zorva::importing
