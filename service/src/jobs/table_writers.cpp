#include "jobs/table_writers.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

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

namespace {

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string deflate_raw(const std::string& data) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out;
  out.resize(deflateBound(&zs, data.size()));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(zs.total_out);
  return out;
}

}  // namespace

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

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string valid_utf8_xml_text(const std::string& text) {
  // Keeps tab, newline, carriage return and every well-formed UTF-8 sequence of an allowed
  // code point; other control characters and broken sequences are dropped.
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (c >= 0x20 || c == 0x09 || c == 0x0a || c == 0x0d) out += static_cast<char>(c);
      ++i;
      continue;
    }
    int len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > n) {
      ++i;
      continue;
    }
    std::uint32_t cp = c & (0xff >> (len + 1));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    bool allowed = !(cp >= 0xd800 && cp <= 0xdfff) && cp != 0xfffe && cp != 0xffff && cp <= 0x10ffff;
    if (ok && !overlong && allowed) out.append(text, i, len);
    i += ok ? len : 1;
  }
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

XlsxWriter::XlsxWriter(std::string sheet_name, const std::vector<std::string>& headers)
    : sheet_name_(std::move(sheet_name)) {
  Row header;
  for (const auto& h : headers) header.push_back(Cell{h, false});
  add_row(header);
}

void XlsxWriter::add_row(const Row& row) {
  ++row_count_;
  if (row.size() > max_columns_) max_columns_ = row.size();
  std::string r = std::to_string(row_count_);
  rows_xml_ += "<row r=\"" + r + "\">";
  for (std::size_t i = 0; i < row.size(); ++i) {
    const Cell& cell = row[i];
    if (!cell.text) continue;
    std::string ref = column_letters(i) + r;
    if (cell.numeric) {
      rows_xml_ += "<c r=\"" + ref + "\"><v>" + xml_escape(*cell.text) + "</v></c>";
    } else {
      rows_xml_ += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                   xml_escape(valid_utf8_xml_text(*cell.text)) + "</t></is></c>";
    }
  }
  rows_xml_ += "</row>";
}

std::string XlsxWriter::finish() {
  // Sheet names: at most 31 characters, none of []:*?/\ .
  std::string name;
  for (char c : valid_utf8_xml_text(sheet_name_)) {
    if (std::string("[]:*?/\\").find(c) == std::string::npos) name += c;
  }
  if (name.size() > 31) name.resize(31);
  if (name.empty()) name = "Sheet1";

  const std::string xml_head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  std::vector<ZipEntry> entries;
  entries.push_back(
      {"[Content_Types].xml",
       xml_head +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "</Types>"});
  entries.push_back({"_rels/.rels",
                     xml_head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" "
                                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                "officeDocument\" Target=\"xl/workbook.xml\"/>"
                                "</Relationships>"});
  entries.push_back(
      {"xl/workbook.xml", xml_head +
                              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                              "<sheets><sheet name=\"" +
                              xml_escape(name) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
  entries.push_back({"xl/_rels/workbook.xml.rels",
                     xml_head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" "
                                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                "</Relationships>"});
  std::string dimension = "A1";
  if (max_columns_ > 0) dimension += ":" + column_letters(max_columns_ - 1) + std::to_string(row_count_);
  entries.push_back(
      {"xl/worksheets/sheet1.xml", xml_head +
                                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                       "<dimension ref=\"" +
                                       dimension + "\"/><sheetData>" + rows_xml_ + "</sheetData></worksheet>"});
  rows_xml_.clear();
  return build_zip(entries);
}

std::string build_zip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  const std::uint16_t dos_time = 0, dos_date = (1 << 5) | 1;  // 1980-01-01, fixed for reproducible files
  for (const auto& e : entries) {
    std::uint32_t crc = crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    std::string packed = deflate_raw(e.data);
    if (out.size() > 0xffffffffu || packed.size() > 0xffffffffu || e.data.size() > 0xffffffffu)
      throw std::runtime_error("export is too large for a ZIP archive without ZIP64");
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, 8);
    put16(out, dos_time);
    put16(out, dos_date);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += packed;

    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, 8);
    put16(central, dos_time);
    put16(central, dos_date);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(packed.size()));
    put32(central, static_cast<std::uint32_t>(e.data.size()));
    put16(central, static_cast<std::uint16_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += e.name;
  }
  std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

}  // namespace zorva::exporting
