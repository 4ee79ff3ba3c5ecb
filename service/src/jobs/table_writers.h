// Writers for exported tables: CSV text and a single-sheet XLSX workbook.
#pragma once

#include "common/zip_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace zorva::exporting {

// One cell: nullopt is SQL NULL (an empty cell); numbers are kept as their decimal text.
struct Cell {
  std::optional<std::string> text;
  bool numeric = false;
};

using Row = std::vector<Cell>;

// RFC 4180 CSV: every header and value in double quotes with inner quotes doubled, CRLF line ends.
// NULL is written as an empty field without quotes.
class CsvWriter {
 public:
  explicit CsvWriter(const std::vector<std::string>& headers);
  void add_row(const Row& row);
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

// A minimal Office Open XML workbook with one sheet, inline strings and numeric cells, written as a
// ZIP archive to `sink` while rows are added: the sheet's XML is deflated as it grows, so a table of
// any length is written in the memory of a few rows.
class XlsxWriter {
 public:
  XlsxWriter(ZipWriter::Sink sink, const std::string& sheet_name, const std::vector<std::string>& headers);
  void add_row(const Row& row);
  void finish();  // ends the sheet and writes the archive's directory

 private:
  void flush();
  ZipWriter zip_;
  std::string xml_;                   // sheet XML not yet handed to the ZIP entry
  std::vector<std::string> columns_;  // column letters, A, B, …
  std::size_t row_count_ = 0;
};

// Helpers shared by the writers; exposed for tests.
std::string csv_quote(const std::string& text);  // "text" with inner quotes doubled
std::string xml_escape(const std::string& text);
std::string column_letters(std::size_t index);             // 0 -> "A", 25 -> "Z", 26 -> "AA"
std::string valid_utf8_xml_text(const std::string& text);  // drops characters XML 1.0 does not allow

}  // namespace zorva::exporting
