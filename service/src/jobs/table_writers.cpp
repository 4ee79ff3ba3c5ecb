#include "jobs/table_writers.h"

#include "common/utf8.h"

#include <cstdint>

namespace zorva::exporting {

std::string csv_quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"')
      out += "\"\"";
    else
      out += c;
  }
  out += '"';
  return out;
}

CsvWriter::CsvWriter(const std::vector<std::string>& headers) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (i) out_ += ',';
    out_ += csv_quote(headers[i]);
  }
  out_ += "\r\n";
}

void CsvWriter::add_row(const Row& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) out_ += ',';
    if (row[i].text) out_ += csv_quote(*row[i].text);
  }
  out_ += "\r\n";
}

namespace {

// Appends `text` without the characters XML 1.0 does not allow (control characters other than tab and
// line ends, U+FFFE, U+FFFF, broken UTF-8 sequences), escaping markup characters when asked.
void append_xml_text(std::string& out, std::string_view text, bool escape) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) continue;
      if (escape) {
        switch (c) {
          case '&':
            out += "&amp;";
            continue;
          case '<':
            out += "&lt;";
            continue;
          case '>':
            out += "&gt;";
            continue;
          case '"':
            out += "&quot;";
            continue;
          default:
            break;
        }
      }
      out += static_cast<char>(c);
      continue;
    }
    const text::CodePoint cp = text::decode_at(text, i);
    if (cp.length == 0) {
      ++i;
      continue;
    }
    if (cp.value != 0xFFFE && cp.value != 0xFFFF) out.append(text.data() + i, cp.length);
    i += cp.length;
  }
}

}  // namespace

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  append_xml_text(out, text, true);
  return out;
}

std::string valid_utf8_xml_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  append_xml_text(out, text, false);
  return out;
}

std::string column_letters(std::size_t index) {
  std::string s;
  ++index;
  while (index > 0) {
    std::size_t rem = (index - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + rem));
    index = (index - 1) / 26;
  }
  return s;
}

namespace {

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::size_t kSheetChunk = 256 * 1024;

// Sheet names: at most 31 characters, none of []:*?/\ .
std::string sheet_title(const std::string& wanted) {
  std::string name;
  std::size_t characters = 0;
  for (char c : valid_utf8_xml_text(wanted)) {
    if (std::string("[]:*?/\\").find(c) != std::string::npos) continue;
    const bool starts_character = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts_character && ++characters > 31) break;
    name += c;
  }
  if (name.empty()) name = "Sheet1";
  return name;
}

}  // namespace

XlsxWriter::XlsxWriter(ZipWriter::Sink sink, const std::string& sheet_name, const std::vector<std::string>& headers)
    : zip_(std::move(sink)) {
  zip_.add_file(
      "[Content_Types].xml",
      std::string(kXmlHead) +
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "</Types>");
  zip_.add_file("_rels/.rels",
                std::string(kXmlHead) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "officeDocument\" Target=\"xl/workbook.xml\"/>"
                    "</Relationships>");
  zip_.add_file("xl/workbook.xml",
                std::string(kXmlHead) +
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<sheets><sheet name=\"" +
                    xml_escape(sheet_title(sheet_name)) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  zip_.add_file("xl/_rels/workbook.xml.rels",
                std::string(kXmlHead) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "</Relationships>");
  // The sheet is the last entry: its rows are deflated into the archive as they come.
  zip_.begin_file("xl/worksheets/sheet1.xml");
  xml_ = std::string(kXmlHead) +
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  Row header;
  for (const auto& h : headers) header.push_back(Cell{h, false});
  add_row(header);
}

void XlsxWriter::add_row(const Row& row) {
  ++row_count_;
  const std::string r = std::to_string(row_count_);
  xml_ += "<row r=\"" + r + "\">";
  for (std::size_t i = 0; i < row.size(); ++i) {
    const Cell& cell = row[i];
    if (!cell.text) continue;
    while (columns_.size() <= i) columns_.push_back(column_letters(columns_.size()));
    xml_ += "<c r=\"";
    xml_ += columns_[i];
    xml_ += r;
    if (cell.numeric) {
      xml_ += "\"><v>";
      append_xml_text(xml_, *cell.text, true);
      xml_ += "</v></c>";
    } else {
      xml_ += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
      append_xml_text(xml_, *cell.text, true);
      xml_ += "</t></is></c>";
    }
  }
  xml_ += "</row>";
  if (xml_.size() >= kSheetChunk) flush();
}

void XlsxWriter::flush() {
  zip_.write(xml_);
  xml_.clear();
}

void XlsxWriter::finish() {
  xml_ += "</sheetData></worksheet>";
  flush();
  zip_.end_file();
  zip_.finish();
}

}  // namespace zorva::exporting
