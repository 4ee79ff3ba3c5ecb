// Small xlsx workbooks built from the fuzzer's bytes, for the import reader: a plain mutation of an
// 8 KB ZIP almost never yields valid deflated XML, so the bytes drive a generator instead. It writes
// shared strings that many cells point at (fan-out), cells far to the right (up to column XFD and one
// past it), inline strings, numbers, booleans and errors, cells with and without a reference, and
// repeats of a row's cells. What the reader accepts must be a rectangle whose every value is one the
// workbook holds.
#include "common/zip_writer.h"
#include "jobs/import_readers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace zorva;

namespace {

// Reads the fuzzer's bytes one at a time; zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned next() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Text from a small alphabet, with the XML escapes it needs: the plain value and its XML form.
std::pair<std::string, std::string> text_of(Bytes& in, std::size_t length) {
  static const char* alphabet = "abcXYZ019 _-&<>\"'";
  std::string plain, xml;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = alphabet[in.next() % 18];
    plain += c;
    if (c == '&')
      xml += "&amp;";
    else if (c == '<')
      xml += "&lt;";
    else if (c == '>')
      xml += "&gt;";
    else
      xml += c;
  }
  return {plain, xml};
}

std::string column_name(unsigned index) {  // 0 → A
  std::string name;
  for (unsigned n = index + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

void add(ZipWriter& zip, const std::string& name, const std::string& text) {
  zip.begin_file(name, 0);
  zip.write(text.data(), text.size());
  zip.end_file();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  std::set<std::string> known = {"0", "1"};

  // Shared strings: a few, each up to 1 KB (a short one repeated).
  std::vector<std::string> shared;
  std::string strings_xml =
      "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  const unsigned shared_count = in.next() % 9;
  for (unsigned i = 0; i < shared_count; ++i) {
    auto [plain, xml] = text_of(in, 1 + in.next() % 16);
    const unsigned repeat = 1 + in.next() % 64;
    std::string whole, whole_xml;
    for (unsigned r = 0; r < repeat; ++r) {
      whole += plain;
      whole_xml += xml;
    }
    const unsigned form = in.next() % 3;
    if (form == 0) {
      strings_xml += "<si><t>" + whole_xml + "</t></si>";
    } else if (form == 1) {  // rich text runs with a phonetic hint, which is not part of the value
      strings_xml += "<si><r><t>" + whole_xml + "</t></r><rPh><t>hint</t></rPh></si>";
    } else {
      strings_xml += "<si><r><t xml:space=\"preserve\">" + whole_xml + "</t></r><r><t>" + xml + "</t></r></si>";
      whole += plain;
    }
    shared.push_back(whole);
    known.insert(whole);
  }
  strings_xml += "</sst>";

  // The sheet: rows of cells; a cell may point at a shared string (fan-out) or sit far to the right.
  std::string sheet =
      "<?xml version=\"1.0\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const unsigned rows = 1 + in.next() % 48;
  std::size_t cells = 0;
  for (unsigned r = 0; r < rows && cells < 4096; ++r) {
    sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
    const unsigned count = in.next() % 12;
    for (unsigned c = 0; c < count && cells < 4096; ++c) {
      const unsigned kind = in.next();
      const unsigned repeat = (kind & 0x80) ? 1 + in.next() % 64 : 1;
      std::string body;
      std::string type;
      switch (kind % 7) {
        case 0:
        case 1:
          type = "s";
          body = "<v>" + std::to_string(shared.empty() ? in.next() % 2 : in.next() % (shared.size() + 1)) + "</v>";
          break;
        case 2: {
          type = "inlineStr";
          auto [plain, xml] = text_of(in, in.next() % 24);
          known.insert(plain);
          body = "<is><t>" + xml + "</t></is>";
          break;
        }
        case 3: {
          const std::string number =
              std::to_string(static_cast<int>(in.next()) - 128) + "." + std::to_string(in.next());
          known.insert(number);
          body = "<v>" + number + "</v>";
          break;
        }
        case 4:
          type = "b";
          body = "<v>" + std::to_string(in.next() % 2) + "</v>";
          break;
        case 5:
          type = "e";
          body = "<v>#N/A</v>";
          break;
        default:
          body = "";  // a cell with no value
      }
      for (unsigned k = 0; k < repeat && cells < 4096; ++k, ++cells) {
        std::string ref;
        const unsigned where = in.next() % 4;
        if (where == 1) ref = column_name(in.next() % 40) + std::to_string(r + 1);
        if (where == 2)
          ref = column_name(16384 - 1 - in.next() % 8 + (in.next() % 16 == 0 ? 8 : 0)) + std::to_string(r + 1);
        sheet += "<c" + (ref.empty() ? std::string() : " r=\"" + ref + "\"") +
                 (type.empty() ? std::string() : " t=\"" + type + "\"") + ">" + body + "</c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";

  std::string file;
  {
    ZipWriter zip([&](const char* d, std::size_t n) { file.append(d, n); });
    add(zip, "[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>");
    add(zip, "xl/workbook.xml",
        "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" "
        "r:id=\"rId1\"/></sheets></workbook>");
    add(zip, "xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>");
    if (shared_count > 0 || in.next() % 2) add(zip, "xl/sharedStrings.xml", strings_xml);
    add(zip, "xl/worksheets/sheet1.xml", sheet);
    zip.finish();
  }

  importing::Sheet read;
  try {
    read = importing::read_xlsx(file);
  } catch (const importing::ImportError&) {
    return 0;
  }
  if (read.headers.empty()) std::abort();
  for (const auto& row : read.rows) {
    if (row.size() != read.headers.size()) std::abort();
    for (const auto& cell : row)
      if (cell && !known.count(*cell)) std::abort();
  }
  return 0;
}
