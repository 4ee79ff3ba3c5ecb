#pragma once
// Readers for imported files: CSV and tab-separated text, JSON arrays of objects and XLSX workbooks
// (a ZIP archive read over zlib, and the sheet's XML). Each gives a header row and rows of text cells.
// Bad input throws ImportError with a message meant for the user.
#include "db/dialect.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::importing {

struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Cell = std::optional<std::string>;  // nullopt: SQL NULL

// What a reader may produce, counted as it reads (not by the size of the file, which may expand):
// the cells' text plus a slot per cell, and the number of columns. `check` is called every few
// thousand cells and every MiB of input and throws to end the read (a stop).
struct ReadLimits {
  std::size_t max_bytes = 64u * 1024 * 1024;
  std::size_t max_columns = 4096;  // the widest table any engine here takes
  std::function<void()> check;
};

// Counts what a reader holds; throws ImportError with a message for the user past a limit.
class ReadBudget {
 public:
  explicit ReadBudget(const ReadLimits& limits) : limits_(limits) {}
  // One cell of `bytes` of text.
  void cell(std::size_t bytes);
  // Memory that is not a cell (shared strings, empty slots of a row).
  void bytes(std::size_t bytes);
  // A value under way of `bytes` so far, counted when it ends: refused as soon as it would not fit.
  void growing(std::size_t bytes) const;
  // A row or header that has reached `count` columns.
  void columns(std::size_t count) const;
  // Memory handed on (a row given to the caller and not held).
  void give_back(std::size_t bytes);
  // Input read so far: looks for a stop every MiB.
  void input(std::size_t offset);
  std::size_t used() const { return used_; }
  const ReadLimits& limits() const { return limits_; }

 private:
  void check_now() const;
  [[noreturn]] void refuse() const;
  const ReadLimits& limits_;
  std::size_t used_ = 0;
  std::size_t cells_ = 0;
  std::size_t input_mark_ = 0;
};

struct Sheet {
  std::vector<std::string> headers;
  std::vector<std::vector<Cell>> rows;
  std::vector<std::string> notes;  // header names that were made up or changed
};

// Text as UTF-8: a byte-order mark is dropped; text that is not valid UTF-8 is read as Windows-1252.
std::string as_utf8(std::string_view bytes);

// RFC 4180 fields separated by `separator`: quoted fields may hold separators, quotes ("") and line
// breaks; the last line may lack its line break. An unquoted empty field is NULL, a quoted one "".
// Every row must have as many fields as the header row.
Sheet read_delimited(std::string_view text, char separator, const ReadLimits& limits = {});

// The same reading row by row: `on_row` gets each data row (it may move the cells away) and the Sheet
// returned holds the headers and notes only. With `holding` false the rows handed on no longer count
// against the limits, so a file of any length is read in the memory of one row.
// `on_header` gets the (unique) column names once the header row is read.
using RowSink = std::function<void(std::vector<Cell>&)>;
using HeaderSink = std::function<void(const std::vector<std::string>&)>;
Sheet scan_delimited(std::string_view text, char separator, const ReadLimits& limits, const RowSink& on_row,
                     bool holding = false, const HeaderSink& on_header = nullptr);

// Rows of CSV or tab-separated text given in pieces of any size (a piece may end inside a field, a quote
// pair or a CR LF), read as scan_delimited reads the whole text.
class DelimitedScanner {
 public:
  DelimitedScanner(char separator, const ReadLimits& limits, RowSink on_row, bool holding = false,
                   HeaderSink on_header = nullptr);
  void feed(std::string_view text);
  // The end of the text: the last row without its line break, and the checks of a whole file.
  Sheet finish();

 private:
  void end_field();
  void end_row();
  char separator_;
  ReadLimits limits_;  // the budget's own copy: a scanner may outlive the limits it was given
  ReadBudget budget_;
  RowSink on_row_;
  HeaderSink on_header_;
  bool holding_;
  Sheet sheet_;
  std::size_t row_bytes_ = 0;
  std::vector<Cell> row_;
  std::string field_;
  bool quoted_ = false;        // the current field began with a quote
  bool in_quotes_ = false;     // inside the quotes
  bool quote_closed_ = false;  // the last character closed the quotes (or began a doubled quote)
  bool skip_lf_ = false;       // the last character was a CR: a LF next belongs to the same line break
  bool field_started_ = false;
  std::size_t line_ = 1, row_line_ = 1;
  bool header_done_ = false;
  std::vector<std::string> header_;
  std::size_t extra_fields_ = 0;
  std::size_t offset_ = 0;
};

// How a file's bytes are read as text: UTF-8, or Windows-1252 when the file is not valid UTF-8; Unknown
// until a reading has looked at the whole file.
enum class TextEncoding { Unknown, Utf8, Windows1252 };
// A file read block by block as scan_delimited reads text, so a file of any size is read in the memory
// of a block and a row. A byte-order mark is dropped. `encoding`, when given, carries what a first
// reading found to the next one. The file is an open descriptor, read from its start by offset (its
// position is left alone), or a path.
Sheet scan_delimited_file(int fd, char separator, const ReadLimits& limits, const RowSink& on_row,
                          const HeaderSink& on_header = nullptr, TextEncoding* encoding = nullptr);
Sheet scan_delimited_file(const std::string& path, char separator, const ReadLimits& limits, const RowSink& on_row,
                          const HeaderSink& on_header = nullptr, TextEncoding* encoding = nullptr);
// How the whole file reads: Utf8, or Windows1252 when it is not valid UTF-8 (a byte-order mark aside).
TextEncoding file_encoding(int fd);
// The file's text in blocks as UTF-8; settles `encoding` when it is Unknown.
void read_text_file(int fd, const std::function<void(std::string_view)>& sink, TextEncoding& encoding);

// Whether text given in pieces is UTF-8 (a character may be split between pieces).
class Utf8Check {
 public:
  void feed(std::string_view text);
  bool valid() const { return ok_ && pending_.empty(); }

 private:
  bool ok_ = true;
  std::string pending_;  // the start of a character the last piece ended inside of
};
// Windows-1252 bytes as UTF-8.
std::string windows_1252_to_utf8(std::string_view bytes);

// Text in a chosen encoding given in blocks of any size (a character may be split between blocks), as
// UTF-8. A byte-order mark at the start (UTF-8, UTF-16) decides over the choice and is dropped. The
// choices: utf-8, latin1 (read as Windows-1252, as the page reads it), gbk, ucs2 and utf16 (UTF-16,
// little-endian without a mark); any other name is refused with ImportError. Bytes the encoding cannot
// read become U+FFFD and are counted.
class TextDecoder {
 public:
  explicit TextDecoder(const std::string& encoding);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;
  // The text of `bytes` that is whole so far (appended to `out`).
  void feed(std::string_view bytes, std::string& out);
  // The end of the input: a character left cut short is a replacement character.
  void finish(std::string& out);
  std::size_t replaced() const { return replaced_; }

 private:
  enum class Kind { Utf8, Windows1252, Iconv };
  void open(const char* from);
  void decode(std::string_view bytes, std::string& out, bool last);
  std::string chosen_;
  Kind kind_ = Kind::Utf8;
  void* iconv_ = nullptr;
  std::size_t unit_ = 1;  // the bytes skipped past one the encoding cannot read (2 in UTF-16)
  bool started_ = false;  // the byte-order mark has been looked for
  std::string carry_;     // bytes of a character the last block ended inside of (or the first bytes)
  std::size_t replaced_ = 0;
};

// The text of a file as UTF-8 without its byte-order mark: the bytes themselves when they are UTF-8
// already, else their conversion kept in `storage`.
std::string_view utf8_view(std::string_view bytes, std::string& storage);

// A JSON array of objects; the headers are every key in the order first seen. Nested values are kept
// as their JSON text, true/false as 1/0.
// Each item is parsed on its own, so memory follows the values read, not the whole document.
Sheet read_json(std::string_view text, const ReadLimits& limits = {});

// The first sheet of an .xlsx workbook. A legacy .xls file is refused. The sheet's XML is unpacked and
// parsed in chunks; a value in a column past the header row's last is refused as it is read.
Sheet read_xlsx(std::string_view bytes, const ReadLimits& limits = {});

// Headers made usable as column names: an empty one becomes column_<n>, a repeated one gets _2, _3, ….
std::vector<std::string> unique_headers(const std::vector<std::string>& raw, std::vector<std::string>* notes);

// ZIP archive reading (exposed for tests): the named entry's bytes, or nullopt when it is absent.
// Entries are checked against their declared sizes and CRC, and capped by `limits`. The reader keeps a
// view of `archive`, which must outlive it.
struct ZipLimits {
  std::size_t entry_bytes = 256u * 1024 * 1024;
  std::size_t total_bytes = 1024u * 1024 * 1024;
};
class ZipReader {
 public:
  explicit ZipReader(std::string_view archive, ZipLimits limits = {});
  std::optional<std::string> read(const std::string& name);
  // The named entry's bytes in chunks as they unpack; false when the entry is absent.
  bool stream(const std::string& name, const std::function<void(std::string_view)>& sink);
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t size;
    std::uint64_t local_offset;
  };
  std::string_view data_;
  ZipLimits limits_;
  std::size_t produced_ = 0;
  std::vector<Entry> entries_;
};

// Column types for a new table, by what every value of the column looks like, with room for more:
// text of up to 255 characters is VARCHAR(255), longer text TEXT; decimals take at least 15 digits.
using Inferred = InferredKind;
using ColumnGuess = InferredColumn;
std::vector<ColumnGuess> infer_columns(const Sheet& sheet);
// The same guesses made row by row, for rows that are not kept; also follows the values of a column
// named id for key_column.
class ColumnInference {
 public:
  explicit ColumnInference(const std::vector<std::string>& headers);
  void add(const std::vector<Cell>& row);
  std::vector<ColumnGuess> guesses() const;
  std::optional<std::size_t> key() const;

 private:
  struct Column {
    bool any = false, ints = true, decimals = true, dates = true, datetimes = true;
    int max_int = 0, max_frac = 0;
    std::size_t max_len = 0;
  };
  std::vector<Column> columns_;
  std::optional<std::size_t> id_column_;
  bool id_usable_ = true;
  std::vector<long long> ids_;
  std::size_t rows_ = 0;
};
// The column that becomes the new table's primary key: one named "id" (any case) whose values are all
// whole numbers, present and distinct; none otherwise.
std::optional<std::size_t> key_column(const Sheet& sheet, const std::vector<ColumnGuess>& guesses);
// The column type in the engine's own words (an engine id or alias: "sqlite", "mariadb", "postgres").
std::string column_type(const ColumnGuess& guess, const std::string& engine);

}  // namespace zorva::importing
