// The xlsx form of an import: the first sheet of a workbook, its shared strings and cells read from
// the sheet's XML (expat; a document type declaration is refused) into a header row and rows of text.
#include "jobs/import_readers.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>

namespace zorva::importing {

namespace {

// Calls `on_start(name, attributes)`, `on_end(name)` and `on_text(text)` over one XML document. A
// document type declaration (and with it every entity definition) is refused.
struct XmlHandlers {
  std::function<void(const std::string&, const std::map<std::string, std::string>&)> on_start;
  std::function<void(const std::string&)> on_end;
  std::function<void(std::string_view)> on_text;
};

// Parses the ZIP entry `name` as it unpacks, chunk by chunk; false when the entry is absent.
bool parse_xml(ZipReader& zip, const std::string& name, XmlHandlers& handlers, const std::string& part) {
  // Freed however the parse ends, also when a handler throws out of it.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> owner(XML_ParserCreate("UTF-8"),
                                                                                      &XML_ParserFree);
  XML_Parser parser = owner.get();
  if (!parser) throw ImportError("Out of memory reading the xlsx file");
  struct Ctx {
    XmlHandlers* h;
    XML_Parser p;
    bool doctype = false;
  } ctx{&handlers, parser};
  XML_SetUserData(parser, &ctx);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** atts) {
    auto* c = static_cast<Ctx*>(data);
    if (!c->h->on_start) return;
    std::map<std::string, std::string> a;
    for (int i = 0; atts[i]; i += 2) {
      const char* colon = std::strrchr(atts[i], ':');
      a[std::string(colon ? colon + 1 : atts[i])] = atts[i + 1];
    }
    const char* colon = std::strrchr(name, ':');
    c->h->on_start(colon ? colon + 1 : name, a);
  });
  XML_SetEndElementHandler(parser, [](void* data, const XML_Char* name) {
    auto* c = static_cast<Ctx*>(data);
    const char* colon = std::strrchr(name, ':');
    if (c->h->on_end) c->h->on_end(colon ? colon + 1 : name);
  });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    auto* c = static_cast<Ctx*>(data);
    if (c->h->on_text) c->h->on_text(std::string_view(s, static_cast<size_t>(len)));
  });
  XML_SetStartDoctypeDeclHandler(parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* c = static_cast<Ctx*>(data);
    c->doctype = true;
    XML_StopParser(c->p, XML_FALSE);
  });
  auto feed = [&](const char* data, std::size_t size, bool last) {
    const bool ok = XML_Parse(parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    if (ctx.doctype) throw ImportError("The xlsx file is refused: " + part + " declares a document type");
    if (!ok) throw ImportError("The xlsx file is damaged: " + part + ": " + XML_ErrorString(XML_GetErrorCode(parser)));
  };
  if (!zip.stream(name, [&](std::string_view chunk) { feed(chunk.data(), chunk.size(), false); })) return false;
  feed("", 0, true);
  return true;
}

std::string join_path(const std::string& base_dir, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::vector<std::string> parts;
  auto push = [&](const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      std::string piece = path.substr(start, end - start);
      if (piece == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!piece.empty() && piece != ".") {
        parts.push_back(piece);
      }
      start = end + 1;
    }
  };
  push(base_dir);
  push(target);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// "B12" → column index 1; -1 when there is no reference.
long column_of(const std::string& ref) {
  long col = 0;
  size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (col > 16384) return -2;
  }
  return i == 0 ? -1 : col - 1;
}

}  // namespace

Sheet read_xlsx(std::string_view bytes, const ReadLimits& limits) {
  if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    throw ImportError("This is a legacy .xls workbook, which is not read here. Save the file as .xlsx");
  if (bytes.substr(0, 2) != "PK") throw ImportError("The file is not an xlsx workbook (no ZIP header)");
  ZipReader zip(bytes);
  ReadBudget budget(limits);

  // The first sheet: the workbook names it, its relationships give its part.
  std::string sheet_path = "xl/worksheets/sheet1.xml";
  std::string rid;
  XmlHandlers workbook;
  workbook.on_start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
    if (name == "sheet" && rid.empty() && a.count("id")) rid = a.at("id");
  };
  if (!parse_xml(zip, "xl/workbook.xml", workbook, "the workbook"))
    throw ImportError("The file is not an xlsx workbook (xl/workbook.xml is missing)");
  if (!rid.empty()) {
    XmlHandlers r;
    r.on_start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
      if (name == "Relationship" && a.count("Id") && a.at("Id") == rid && a.count("Target"))
        sheet_path = join_path("xl", a.at("Target"));
    };
    parse_xml(zip, "xl/_rels/workbook.xml.rels", r, "the workbook relationships");
  }

  // Shared strings are held once and counted as they are read; a cell that names one counts its
  // length again, since the cell holds a copy.
  std::vector<std::string> shared;
  {
    XmlHandlers h;
    bool in_t = false, in_rph = false;
    h.on_start = [&](const std::string& name, const std::map<std::string, std::string>&) {
      if (name == "si") {
        budget.cell(0);
        shared.emplace_back();
      } else if (name == "t") {
        in_t = true;
      } else if (name == "rPh") {
        in_rph = true;  // phonetic hints are not part of the text
      }
    };
    h.on_end = [&](const std::string& name) {
      if (name == "t")
        in_t = false;
      else if (name == "rPh")
        in_rph = false;
    };
    h.on_text = [&](std::string_view s) {
      if (in_t && !in_rph && !shared.empty()) {
        budget.bytes(s.size());
        shared.back().append(s);
      }
    };
    parse_xml(zip, "xl/sharedStrings.xml", h, "the shared strings");
  }

  // Rows as they are read. The first row is the header; once it is read, a value in a column past its
  // last name is refused at once, and empty cells (styled, say) anywhere take no room.
  Sheet sheet;
  std::vector<std::string> header;
  bool header_done = false;
  std::size_t row_number = 0;  // of the <row> elements, from 1
  {
    XmlHandlers h;
    std::vector<Cell> row;
    bool in_row = false;
    long next_col = 0;
    std::string cell_type, value;
    long cell_col = -1;
    bool in_cell = false, in_v = false, in_t = false, has_value = false, in_rph = false;
    auto finish_header = [&] {
      for (const auto& c : row) header.push_back(c.value_or(""));
      while (!header.empty() && header.back().empty()) header.pop_back();
      if (!header.empty()) budget.columns(header.size());
      header_done = true;
    };
    h.on_start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
      if (name == "row") {
        in_row = true;
        ++row_number;
        row.clear();
        next_col = 0;
      } else if (name == "c" && in_row) {
        in_cell = true;
        cell_type = a.count("t") ? a.at("t") : "n";
        cell_col = a.count("r") ? column_of(a.at("r")) : next_col;
        if (cell_col < 0) cell_col = next_col;
        if (cell_col > 16383) throw ImportError("The xlsx sheet has a cell beyond column XFD");
        value.clear();
        has_value = false;
      } else if (name == "v" && in_cell) {
        in_v = true;
        has_value = true;
      } else if (name == "t" && in_cell) {
        in_t = true;
        has_value = true;
      } else if (name == "rPh") {
        in_rph = true;
      }
    };
    h.on_end = [&](const std::string& name) {
      if (name == "v") {
        in_v = false;
      } else if (name == "t") {
        in_t = false;
      } else if (name == "rPh") {
        in_rph = false;
      } else if (name == "c" && in_cell && in_row) {
        in_cell = false;
        next_col = cell_col + 1;
        if (!has_value) return;
        Cell cell;
        if (cell_type == "s") {
          char* end = nullptr;
          const unsigned long index = std::strtoul(value.c_str(), &end, 10);
          if (value.empty() || *end || index >= shared.size())
            throw ImportError("The xlsx sheet refers to a shared string that does not exist");
          cell = shared[index];
        } else if (cell_type == "b") {
          cell = value == "1" ? "1" : "0";
        } else if (cell_type == "e") {
          return;  // #N/A, #DIV/0!, …: NULL
        } else {
          cell = value;
        }
        const auto col = static_cast<size_t>(cell_col);
        if (header_done && col >= header.size()) {
          if (cell->empty()) return;
          if (header.empty()) throw ImportError("The xlsx sheet's first row is empty: it should name the columns");
          throw ImportError("Row " + std::to_string(row_number) + " of the sheet has a value in column " +
                            std::to_string(col + 1) + ", which has no header");
        }
        if (!header_done) budget.columns(col + 1);
        budget.cell(cell->size());
        if (col >= row.size()) {
          budget.bytes((col + 1 - row.size()) * sizeof(Cell));
          row.resize(col + 1);
        }
        row[col] = std::move(cell);
      } else if (name == "row" && in_row) {
        in_row = false;
        if (!header_done) {
          finish_header();
          return;
        }
        if (std::all_of(row.begin(), row.end(), [](const Cell& c) { return !c; })) return;
        budget.bytes((header.size() - row.size()) * sizeof(Cell));
        row.resize(header.size());
        sheet.rows.push_back(std::move(row));
        row = {};
      }
    };
    h.on_text = [&](std::string_view s) {
      if ((in_v || in_t) && !in_rph) {
        if (value.size() + s.size() > budget.limits().max_bytes) budget.bytes(value.size() + s.size());
        value.append(s);
      }
    };
    if (!parse_xml(zip, sheet_path, h, "the worksheet"))
      throw ImportError("The xlsx file has no worksheet (" + sheet_path + " is missing)");
  }
  if (!header_done) throw ImportError("The xlsx sheet is empty: it has no header row");
  if (header.empty()) {
    if (sheet.rows.empty()) throw ImportError("The xlsx sheet is empty: it has no header row");
    throw ImportError("The xlsx sheet's first row is empty: it should name the columns");
  }
  sheet.headers = unique_headers(header, &sheet.notes);
  return sheet;
}

}  // namespace zorva::importing
