#include "jobs/import_readers.h"

#include "common/json.h"
#include "db/engine_registry.h"

#include <expat.h>
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <type_traits>

namespace zorva::importing {

namespace {

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra == 1 && c < 0xC2) || (extra == 3 && c > 0xF4)) return false;
    if (i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0) && extra > 0) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string line_label(std::size_t line) { return "Line " + std::to_string(line); }

}  // namespace

std::string as_utf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (valid_utf8(bytes)) return std::string(bytes);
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

std::vector<std::string> unique_headers(const std::vector<std::string>& raw, std::vector<std::string>* notes) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    std::string name = raw[i];
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.erase(0, 1);
    std::string base = name.empty() ? "column_" + std::to_string(i + 1) : name;
    std::string candidate = base;
    for (int n = 2; seen.count(lower(candidate)); ++n) candidate = base + "_" + std::to_string(n);
    if (notes && candidate != raw[i])
      notes->push_back("Column " + std::to_string(i + 1) +
                       (raw[i].empty() ? " has no header" : " header '" + raw[i] + "'") + ": named " + candidate);
    seen.insert(lower(candidate));
    out.push_back(candidate);
  }
  return out;
}

Sheet read_delimited(std::string_view text, char separator) {
  Sheet sheet;
  std::vector<Cell> row;
  std::string field;
  bool quoted = false;     // the current field began with a quote
  bool in_quotes = false;  // inside the quotes
  bool field_started = false;
  std::size_t line = 1, row_line = 1;
  bool header_done = false;
  std::vector<std::string> header;

  auto end_field = [&] {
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
    } else if (!(row.size() == 1 && !row[0])) {  // a blank line is skipped
      if (row.size() != header.size())
        throw ImportError(line_label(row_line) + " has " + std::to_string(row.size()) + " fields; the header has " +
                          std::to_string(header.size()));
      sheet.rows.push_back(std::move(row));
    }
    row.clear();
  };

  for (size_t i = 0; i < text.size(); ++i) {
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
  sheet.headers = unique_headers(header, &sheet.notes);
  return sheet;
}

Sheet read_json(std::string_view text) {
  Json doc;
  try {
    doc = parse_json_text(text);
  } catch (const std::exception& e) {
    throw ImportError(std::string("The file is not valid JSON: ") + e.what());
  }
  if (!doc.is_array()) throw ImportError("The JSON file must hold an array of objects");
  std::vector<std::string> keys;
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (!doc[i].is_object()) throw ImportError("Item " + std::to_string(i + 1) + " of the JSON array is not an object");
    for (auto it = doc[i].begin(); it != doc[i].end(); ++it)
      if (index.emplace(it.key(), keys.size()).second) keys.push_back(it.key());
  }
  if (keys.empty()) throw ImportError("The JSON array holds no objects with fields");
  Sheet sheet;
  std::vector<std::string> notes;
  sheet.headers = unique_headers(keys, &sheet.notes);
  for (const auto& item : doc) {
    std::vector<Cell> row(keys.size());
    for (auto it = item.begin(); it != item.end(); ++it) {
      const Json& v = it.value();
      Cell& cell = row[index[it.key()]];
      if (v.is_null())
        cell = std::nullopt;
      else if (v.is_string())
        cell = v.get<std::string>();
      else if (v.is_boolean())
        cell = v.get<bool>() ? "1" : "0";
      else if (v.is_number())
        cell = v.dump();
      else
        cell = dump_json(v);
    }
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

// ---- ZIP ----

namespace {

std::uint32_t u16(std::string_view d, size_t at) {
  if (at + 2 > d.size()) throw ImportError("The xlsx file is damaged or cut short");
  return static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8);
}
std::uint32_t u32(std::string_view d, size_t at) { return u16(d, at) | (u16(d, at + 2) << 16); }

}  // namespace

ZipReader::ZipReader(std::string_view archive, ZipLimits limits) : data_(archive), limits_(limits) {
  if (archive.size() < 22) throw ImportError("The xlsx file is damaged or cut short (no ZIP directory)");
  // The end-of-directory record is in the last 64 KiB + 22 bytes.
  size_t eocd = std::string_view::npos;
  const size_t lowest = archive.size() > 65557 ? archive.size() - 65557 : 0;
  for (size_t at = archive.size() - 22 + 1; at-- > lowest;) {
    if (u32(archive, at) == 0x06054b50) {
      eocd = at;
      break;
    }
  }
  if (eocd == std::string_view::npos) throw ImportError("The xlsx file is damaged or cut short (no ZIP directory)");
  const std::uint32_t count = u16(archive, eocd + 10);
  const std::uint64_t dir_size = u32(archive, eocd + 12);
  const std::uint64_t dir_offset = u32(archive, eocd + 16);
  if (dir_offset + dir_size > eocd) throw ImportError("The xlsx file is damaged or cut short (bad ZIP directory)");
  size_t at = dir_offset;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (u32(archive, at) != 0x02014b50) throw ImportError("The xlsx file is damaged (bad ZIP directory entry)");
    Entry e;
    e.method = static_cast<std::uint16_t>(u16(archive, at + 10));
    e.crc = u32(archive, at + 16);
    e.compressed = u32(archive, at + 20);
    e.size = u32(archive, at + 24);
    const std::uint32_t name_len = u16(archive, at + 28), extra_len = u16(archive, at + 30),
                        comment_len = u16(archive, at + 32);
    e.local_offset = u32(archive, at + 42);
    if (at + 46 + name_len > archive.size()) throw ImportError("The xlsx file is damaged (bad ZIP directory entry)");
    e.name = std::string(archive.substr(at + 46, name_len));
    entries_.push_back(std::move(e));
    at += 46 + name_len + extra_len + comment_len;
  }
}

std::vector<std::string> ZipReader::names() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

std::optional<std::string> ZipReader::read(const std::string& name) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
  if (it == entries_.end()) return std::nullopt;
  const Entry& e = *it;
  if (u32(data_, e.local_offset) != 0x04034b50)
    throw ImportError("The xlsx file is damaged (bad ZIP entry " + name + ")");
  const size_t start = e.local_offset + 30 + u16(data_, e.local_offset + 26) + u16(data_, e.local_offset + 28);
  if (start > data_.size() || e.compressed > data_.size() - start)
    throw ImportError("The xlsx file is cut short (entry " + name + " is incomplete)");
  if (e.size > limits_.entry_bytes || produced_ + e.size > limits_.total_bytes)
    throw ImportError("The xlsx file unpacks to more than the import allows (" + name + ")");
  const std::string_view packed = data_.substr(start, e.compressed);
  std::string out;
  if (e.method == 0) {
    out.assign(packed);
  } else if (e.method == 8) {
    // Inflated only up to the declared size: an entry that would unpack to more is refused.
    out.resize(e.size);
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw ImportError("Cannot unpack the xlsx file");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&zs, Z_FINISH);
    char spare;
    if (rc == Z_BUF_ERROR && zs.avail_out == 0) {
      // Everything declared came out; anything more is a lie about the size.
      zs.next_out = reinterpret_cast<Bytef*>(&spare);
      zs.avail_out = 1;
      rc = inflate(&zs, Z_FINISH);
      if (rc != Z_STREAM_END || zs.avail_out == 0) rc = Z_DATA_ERROR;
    }
    const auto produced = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || produced != e.size)
      throw ImportError("The xlsx file is damaged or cut short (entry " + name + " does not unpack)");
  } else {
    throw ImportError("The xlsx file uses an unsupported ZIP compression method (" + std::to_string(e.method) + ")");
  }
  if (out.size() != e.size) throw ImportError("The xlsx file is damaged (entry " + name + " has the wrong size)");
  if (crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != e.crc)
    throw ImportError("The xlsx file is damaged (entry " + name + " fails its checksum)");
  produced_ += out.size();
  return out;
}

// ---- XLSX ----

namespace {

// Calls `on_start(name, attributes)`, `on_end(name)` and `on_text(text)` over one XML document. A
// document type declaration (and with it every entity definition) is refused.
struct XmlHandlers {
  std::function<void(const std::string&, const std::map<std::string, std::string>&)> on_start;
  std::function<void(const std::string&)> on_end;
  std::function<void(std::string_view)> on_text;
};

void parse_xml(const std::string& text, XmlHandlers& handlers, const std::string& part) {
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
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  const std::string error = ok ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  const bool doctype = ctx.doctype;
  owner.reset();
  if (doctype) throw ImportError("The xlsx file is refused: " + part + " declares a document type");
  if (!ok) throw ImportError("The xlsx file is damaged: " + part + ": " + error);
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

Sheet read_xlsx(std::string_view bytes) {
  if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    throw ImportError("This is a legacy .xls workbook, which is not read here. Save the file as .xlsx");
  if (bytes.substr(0, 2) != "PK") throw ImportError("The file is not an xlsx workbook (no ZIP header)");
  ZipReader zip(bytes);

  // The first sheet: the workbook names it, its relationships give its part.
  std::string sheet_path = "xl/worksheets/sheet1.xml";
  if (auto workbook = zip.read("xl/workbook.xml")) {
    std::string rid;
    XmlHandlers h;
    h.on_start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
      if (name == "sheet" && rid.empty() && a.count("id")) rid = a.at("id");
    };
    parse_xml(*workbook, h, "the workbook");
    if (auto rels = zip.read("xl/_rels/workbook.xml.rels"); rels && !rid.empty()) {
      XmlHandlers r;
      r.on_start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
        if (name == "Relationship" && a.count("Id") && a.at("Id") == rid && a.count("Target"))
          sheet_path = join_path("xl", a.at("Target"));
      };
      parse_xml(*rels, r, "the workbook relationships");
    }
  } else {
    throw ImportError("The file is not an xlsx workbook (xl/workbook.xml is missing)");
  }

  std::vector<std::string> shared;
  if (auto strings = zip.read("xl/sharedStrings.xml")) {
    XmlHandlers h;
    bool in_t = false, in_rph = false;
    h.on_start = [&](const std::string& name, const std::map<std::string, std::string>&) {
      if (name == "si")
        shared.emplace_back();
      else if (name == "t")
        in_t = true;
      else if (name == "rPh")
        in_rph = true;  // phonetic hints are not part of the text
    };
    h.on_end = [&](const std::string& name) {
      if (name == "t")
        in_t = false;
      else if (name == "rPh")
        in_rph = false;
    };
    h.on_text = [&](std::string_view s) {
      if (in_t && !in_rph && !shared.empty()) shared.back().append(s);
    };
    parse_xml(*strings, h, "the shared strings");
  }

  auto sheet_xml = zip.read(sheet_path);
  if (!sheet_xml) throw ImportError("The xlsx file has no worksheet (" + sheet_path + " is missing)");
  std::vector<std::vector<Cell>> grid;
  {
    XmlHandlers h;
    std::vector<Cell>* row = nullptr;
    long next_col = 0;
    std::string cell_type, value;
    long cell_col = -1;
    bool in_cell = false, in_v = false, in_t = false, has_value = false, in_rph = false;
    h.on_start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
      if (name == "row") {
        grid.emplace_back();
        row = &grid.back();
        next_col = 0;
      } else if (name == "c" && row) {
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
      if (name == "v")
        in_v = false;
      else if (name == "t")
        in_t = false;
      else if (name == "rPh")
        in_rph = false;
      else if (name == "c" && in_cell && row) {
        in_cell = false;
        Cell cell;
        if (has_value) {
          if (cell_type == "s") {
            char* end = nullptr;
            const unsigned long index = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end || index >= shared.size())
              throw ImportError("The xlsx sheet refers to a shared string that does not exist");
            cell = shared[index];
          } else if (cell_type == "b") {
            cell = value == "1" ? "1" : "0";
          } else if (cell_type == "e") {
            cell = std::nullopt;  // #N/A, #DIV/0!, …
          } else {
            cell = value;
          }
        }
        if (static_cast<size_t>(cell_col) >= row->size()) row->resize(static_cast<size_t>(cell_col) + 1);
        (*row)[static_cast<size_t>(cell_col)] = std::move(cell);
        next_col = cell_col + 1;
      } else if (name == "row") {
        row = nullptr;
      }
    };
    h.on_text = [&](std::string_view s) {
      if ((in_v || in_t) && !in_rph) value.append(s);
    };
    parse_xml(*sheet_xml, h, "the worksheet");
  }
  // Trailing empty rows are dropped; the first row is the header.
  while (!grid.empty() && std::all_of(grid.back().begin(), grid.back().end(), [](const Cell& c) { return !c; }))
    grid.pop_back();
  if (grid.empty()) throw ImportError("The xlsx sheet is empty: it has no header row");
  std::vector<std::string> header;
  for (const auto& c : grid[0]) header.push_back(c.value_or(""));
  while (!header.empty() && header.back().empty()) header.pop_back();
  if (header.empty()) throw ImportError("The xlsx sheet's first row is empty: it should name the columns");
  Sheet sheet;
  sheet.headers = unique_headers(header, &sheet.notes);
  for (size_t r = 1; r < grid.size(); ++r) {
    auto& row = grid[r];
    if (std::all_of(row.begin(), row.end(), [](const Cell& c) { return !c; })) continue;
    for (size_t k = header.size(); k < row.size(); ++k)
      if (row[k])
        throw ImportError("Row " + std::to_string(r + 1) + " of the sheet has a value in column " +
                          std::to_string(k + 1) + ", which has no header");
    row.resize(header.size());
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

// ---- type inference ----

namespace {

bool is_integer(const std::string& v) {
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  if (i >= v.size()) return false;
  if (v.size() - i > 1 && v[i] == '0') return false;  // a leading zero (codes, phone numbers) stays text
  return std::all_of(v.begin() + static_cast<long>(i), v.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Plain decimal notation: digits, one point, digits (no exponent, no leading zeros before digits).
bool is_decimal(const std::string& v, int& int_digits, int& frac_digits) {
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  const size_t dot = v.find('.');
  if (dot == std::string::npos || dot == i || dot + 1 >= v.size()) return false;
  for (size_t k = i; k < v.size(); ++k)
    if (k != dot && !std::isdigit(static_cast<unsigned char>(v[k]))) return false;
  if (dot - i > 1 && v[i] == '0') return false;
  int_digits = static_cast<int>(dot - i);
  frac_digits = static_cast<int>(v.size() - dot - 1);
  return true;
}

bool digits_at(const std::string& v, size_t at, size_t n) {
  if (at + n > v.size()) return false;
  for (size_t k = at; k < at + n; ++k)
    if (!std::isdigit(static_cast<unsigned char>(v[k]))) return false;
  return true;
}

bool is_date(const std::string& v) {
  return v.size() == 10 && digits_at(v, 0, 4) && v[4] == '-' && digits_at(v, 5, 2) && v[7] == '-' && digits_at(v, 8, 2);
}

bool is_datetime(const std::string& v) {
  if (v.size() < 19 || !is_date(v.substr(0, 10)) || (v[10] != ' ' && v[10] != 'T')) return false;
  if (!(digits_at(v, 11, 2) && v[13] == ':' && digits_at(v, 14, 2) && v[16] == ':' && digits_at(v, 17, 2)))
    return false;
  if (v.size() == 19) return true;
  return v[19] == '.' && v.size() > 20 && v.size() <= 26 && digits_at(v, 20, v.size() - 20);
}

}  // namespace

std::vector<ColumnGuess> infer_columns(const Sheet& sheet) {
  std::vector<ColumnGuess> out(sheet.headers.size());
  for (size_t c = 0; c < out.size(); ++c) {
    bool any = false, ints = true, decimals = true, dates = true, datetimes = true;
    int max_int = 0, max_frac = 0;
    std::size_t max_len = 0;
    for (const auto& row : sheet.rows) {
      if (c >= row.size() || !row[c]) continue;
      const std::string& v = *row[c];
      max_len = std::max(max_len, v.size());
      if (v.empty()) {
        ints = decimals = dates = datetimes = false;
        continue;
      }
      any = true;
      int id = 0, fd = 0;
      if (is_integer(v)) {
        max_int = std::max(max_int, static_cast<int>(v.size() - ((v[0] == '-' || v[0] == '+') ? 1 : 0)));
      } else {
        ints = false;
        if (decimals && is_decimal(v, id, fd)) {
          max_int = std::max(max_int, id);
          max_frac = std::max(max_frac, fd);
        } else {
          decimals = false;
        }
      }
      if (dates && !is_date(v)) dates = false;
      if (datetimes && !is_datetime(v) && !is_date(v)) datetimes = false;
    }
    ColumnGuess& g = out[c];
    g.max_length = max_len;
    if (!any)
      g.kind = Inferred::LongText;
    else if (ints && max_int <= 18)
      g.kind = Inferred::Integer;
    else if (ints) {
      g.kind = Inferred::BigNumber;
      g.precision = max_int;
    } else if (decimals && max_int + max_frac <= 60) {
      g.kind = Inferred::Decimal;
      g.precision = std::max(max_int + max_frac, 1);
      g.scale = max_frac;
    } else if (dates)
      g.kind = Inferred::Date;
    else if (datetimes)
      g.kind = Inferred::DateTime;
    else
      g.kind = max_len <= 255 ? Inferred::ShortText : Inferred::LongText;
    // Integers with more digits than any engine's numeric allows stay text.
    if (g.kind == Inferred::BigNumber && g.precision > 60) g.kind = Inferred::LongText;
  }
  return out;
}

std::string column_type(const ColumnGuess& g, const std::string& engine) {
  return sql_dialect(engine_id(engine)).inferred_type(g);
}

}  // namespace zorva::importing
