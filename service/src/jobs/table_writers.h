// Writers for exported tables: CSV text and a single-sheet XLSX workbook.
#pragma once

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

// A minimal Office Open XML workbook with one sheet, inline strings and numeric cells,
// packed as a ZIP archive (deflate). Rows are kept as XML while they are added.
class XlsxWriter {
 public:
  XlsxWriter(std::string sheet_name, const std::vector<std::string>& headers);
  void add_row(const Row& row);
  std::string finish();  // the .xlsx file's bytes

 private:
  std::string sheet_name_;
  std::string rows_xml_;
  std::size_t row_count_ = 0;
  std::size_t max_columns_ = 0;
};

// Helpers shared by the writers; exposed for tests.
std::string csv_quote(const std::string& text);  // "text" with inner quotes doubled
std::string xml_escape(const std::string& text);
std::string column_letters(std::size_t index);             // 0 -> "A", 25 -> "Z", 26 -> "AA"
std::string valid_utf8_xml_text(const std::string& text);  // drops characters XML 1.0 does not allow

struct ZipEntry {
  std::string name;
  std::string data;
};
std::string build_zip(const std::vector<ZipEntry>& entries);

}  // namespace zorva::exporting
