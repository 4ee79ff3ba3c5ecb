// The JSON form of an import: an array of objects, one row each; the headers are every key in the
// order first seen, and what is not a plain value is kept as its JSON text.
#include "common/json.h"
#include "jobs/import_readers.h"

#include <map>

namespace zorva::importing {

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

}  // namespace zorva::importing
