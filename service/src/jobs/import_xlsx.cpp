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
#include <optional>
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

// The part of the workbook's first sheet: the workbook names it, its relationships give its part.
std::string first_sheet_path(ZipReader& zip) {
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
  return sheet_path;
}

// Shared strings are held once and counted as they are read; a cell that names one counts its length again,
// since the cell holds a copy.
std::vector<std::string> read_shared_strings(ZipReader& zip, ReadBudget& budget) {
  std::vector<std::string> shared;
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
  return shared;
}

// The worksheet's rows as they are read. The first row is the header; once it is read, a value in a column
// past its last name is refused at once, and empty cells (styled, say) anywhere take no room.
class WorksheetReader {
 public:
  WorksheetReader(ReadBudget& budget, const std::vector<std::string>& shared) : budget_(budget), shared_(shared) {}

  XmlHandlers handlers() {
    XmlHandlers h;
    h.on_start = [this](const std::string& name, const std::map<std::string, std::string>& a) { start(name, a); };
    h.on_end = [this](const std::string& name) { end(name); };
    h.on_text = [this](std::string_view s) { text(s); };
    return h;
  }

  // The sheet once the whole worksheet was read.
  Sheet finish() {
    if (!header_done_) throw ImportError("The xlsx sheet is empty: it has no header row");
    if (header_.empty()) {
      if (sheet_.rows.empty()) throw ImportError("The xlsx sheet is empty: it has no header row");
      throw ImportError("The xlsx sheet's first row is empty: it should name the columns");
    }
    sheet_.headers = unique_headers(header_, &sheet_.notes);
    return std::move(sheet_);
  }

 private:
  void start(const std::string& name, const std::map<std::string, std::string>& a) {
    if (name == "row") {
      in_row_ = true;
      ++row_number_;
      row_.clear();
      next_col_ = 0;
    } else if (name == "c" && in_row_) {
      in_cell_ = true;
      cell_type_ = a.count("t") ? a.at("t") : "n";
      cell_col_ = a.count("r") ? column_of(a.at("r")) : next_col_;
      if (cell_col_ < 0) cell_col_ = next_col_;
      if (cell_col_ > 16383) throw ImportError("The xlsx sheet has a cell beyond column XFD");
      value_.clear();
      has_value_ = false;
    } else if (name == "v" && in_cell_) {
      in_v_ = true;
      has_value_ = true;
    } else if (name == "t" && in_cell_) {
      in_t_ = true;
      has_value_ = true;
    } else if (name == "rPh") {
      in_rph_ = true;
    }
  }

  void end(const std::string& name) {
    if (name == "v") {
      in_v_ = false;
    } else if (name == "t") {
      in_t_ = false;
    } else if (name == "rPh") {
      in_rph_ = false;
    } else if (name == "c" && in_cell_ && in_row_) {
      in_cell_ = false;
      next_col_ = cell_col_ + 1;
      end_cell();
    } else if (name == "row" && in_row_) {
      in_row_ = false;
      end_row();
    }
  }

  void text(std::string_view s) {
    if ((in_v_ || in_t_) && !in_rph_) {
      if (value_.size() + s.size() > budget_.limits().max_bytes) budget_.bytes(value_.size() + s.size());
      value_.append(s);
    }
  }

  // The value of the cell just read by its type; none for a cell without one or an error value.
  std::optional<Cell> cell_value() const {
    if (!has_value_) return std::nullopt;
    if (cell_type_ == "s") {
      char* end = nullptr;
      const unsigned long index = std::strtoul(value_.c_str(), &end, 10);
      if (value_.empty() || *end || index >= shared_.size())
        throw ImportError("The xlsx sheet refers to a shared string that does not exist");
      return Cell(shared_[index]);
    }
    if (cell_type_ == "b") return Cell(value_ == "1" ? "1" : "0");
    if (cell_type_ == "e") return std::nullopt;  // #N/A, #DIV/0!, …: NULL
    return Cell(value_);
  }

  void end_cell() {
    auto cell = cell_value();
    if (!cell) return;
    const auto col = static_cast<size_t>(cell_col_);
    if (header_done_ && col >= header_.size()) {
      if ((*cell)->empty()) return;
      if (header_.empty()) throw ImportError("The xlsx sheet's first row is empty: it should name the columns");
      throw ImportError("Row " + std::to_string(row_number_) + " of the sheet has a value in column " +
                        std::to_string(col + 1) + ", which has no header");
    }
    if (!header_done_) budget_.columns(col + 1);
    budget_.cell((*cell)->size());
    if (col >= row_.size()) {
      budget_.bytes((col + 1 - row_.size()) * sizeof(Cell));
      row_.resize(col + 1);
    }
    row_[col] = std::move(*cell);
  }

  void end_row() {
    if (!header_done_) {
      for (const auto& c : row_) header_.push_back(c.value_or(""));
      while (!header_.empty() && header_.back().empty()) header_.pop_back();
      if (!header_.empty()) budget_.columns(header_.size());
      header_done_ = true;
      return;
    }
    if (std::all_of(row_.begin(), row_.end(), [](const Cell& c) { return !c; })) return;
    budget_.bytes((header_.size() - row_.size()) * sizeof(Cell));
    row_.resize(header_.size());
    sheet_.rows.push_back(std::move(row_));
    row_ = {};
  }

  ReadBudget& budget_;
  const std::vector<std::string>& shared_;
  Sheet sheet_;
  std::vector<std::string> header_;
  bool header_done_ = false;
  std::size_t row_number_ = 0;  // of the <row> elements, from 1
  std::vector<Cell> row_;
  bool in_row_ = false;
  long next_col_ = 0;
  std::string cell_type_, value_;
  long cell_col_ = -1;
  bool in_cell_ = false, in_v_ = false, in_t_ = false, has_value_ = false, in_rph_ = false;
};

}  // namespace

Sheet read_xlsx(std::string_view bytes, const ReadLimits& limits) {
  if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    throw ImportError("This is a legacy .xls workbook, which is not read here. Save the file as .xlsx");
  if (bytes.substr(0, 2) != "PK") throw ImportError("The file is not an xlsx workbook (no ZIP header)");
  ZipReader zip(bytes);
  ReadBudget budget(limits);

  const std::string sheet_path = first_sheet_path(zip);
  const std::vector<std::string> shared = read_shared_strings(zip, budget);
  WorksheetReader reader(budget, shared);
  XmlHandlers h = reader.handlers();
  if (!parse_xml(zip, sheet_path, h, "the worksheet"))
    throw ImportError("The xlsx file has no worksheet (" + sheet_path + " is missing)");
  return reader.finish();
}

}  // namespace zorva::importing
