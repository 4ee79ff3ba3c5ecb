// The JSON form of an import: an array of objects, one row each; the headers are every key in the
// order first seen, and what is not a plain value is kept as its JSON text. The array is walked item by
// item and each item parsed on its own, so memory follows the values read rather than the document.
// Numbers keep the text the file gives them (a parsed number is a double, which holds ~17 digits).
#include "common/json.h"
#include "jobs/import_readers.h"

#include <cctype>
#include <optional>
#include <unordered_map>

namespace zorva::importing {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the JSON value that starts at `at` (an object, array, string or plain word), found by its
// brackets and quotes; npos when the text ends first. The value itself is checked by the parser.
std::size_t value_end(std::string_view text, std::size_t at) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;  // a plain word ends at the bracket after it
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || space(c))) {
      return i;
    }
  }
  return depth == 0 && !in_string ? text.size() : std::string_view::npos;
}

// The text of each number among the members of the object `item` (checked by the parser already), by
// key; a repeated key keeps its last value, as the parser does.
std::unordered_map<std::string, std::string> number_texts(std::string_view item) {
  std::unordered_map<std::string, std::string> numbers;
  std::size_t at = item.find('{') + 1;
  auto skip = [&] {
    while (at < item.size() && space(item[at])) ++at;
  };
  while (true) {
    skip();
    if (at >= item.size() || item[at] != '"') break;
    const std::size_t key_end = value_end(item, at);
    if (key_end == std::string_view::npos) break;
    const std::string_view quoted = item.substr(at, key_end - at);
    const std::string key = quoted.find('\\') == std::string_view::npos
                                ? std::string(quoted.substr(1, quoted.size() - 2))
                                : parse_json_text(quoted).get<std::string>();
    at = key_end;
    skip();
    if (at >= item.size() || item[at] != ':') break;
    ++at;
    skip();
    const std::size_t end = value_end(item, at);
    if (end == std::string_view::npos || end == at) break;
    const char first = item[at];
    if (first == '-' || std::isdigit(static_cast<unsigned char>(first)))
      numbers[key] = std::string(item.substr(at, end - at));
    else
      numbers.erase(key);
    at = end;
    skip();
    if (at < item.size() && item[at] == ',') ++at;
  }
  return numbers;
}

}  // namespace

Sheet read_json(std::string_view text, const ReadLimits& limits) {
  ReadBudget budget(limits);
  const auto not_json = [](const std::string& why) { return ImportError("The file is not valid JSON: " + why); };
  std::size_t at = 0;
  auto skip_space = [&] {
    while (at < text.size() && space(text[at])) ++at;
  };
  skip_space();
  if (at >= text.size()) throw not_json("the file is empty");
  if (text[at] != '[') {
    // Anything else than an array: parsed whole only to tell a JSON error from the wrong shape.
    if (json_depth_within(text)) {
      try {
        parse_json_text(text);
      } catch (const std::exception& e) {
        throw not_json(e.what());
      }
    }
    throw ImportError("The JSON file must hold an array of objects");
  }
  ++at;

  std::vector<std::string> keys;
  std::unordered_map<std::string, std::size_t> index;
  Sheet sheet;
  for (std::size_t item = 1;; ++item) {
    skip_space();
    if (at >= text.size()) throw not_json("the array is not closed before the end of the file");
    if (text[at] == ']' && item == 1) {
      ++at;
      break;
    }
    const std::size_t end = value_end(text, at);
    if (end == std::string_view::npos || end == at) throw not_json("item " + std::to_string(item) + " is cut short");
    Json doc;
    const std::string_view item_text = text.substr(at, end - at);
    try {
      doc = parse_json_text(item_text);
    } catch (const std::exception& e) {
      throw not_json("item " + std::to_string(item) + ": " + e.what());
    }
    at = end;
    budget.input(at);
    if (!doc.is_object()) throw ImportError("Item " + std::to_string(item) + " of the JSON array is not an object");
    std::vector<Cell> row(keys.size());
    std::optional<std::unordered_map<std::string, std::string>> numbers;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      auto [slot, added] = index.emplace(it.key(), keys.size());
      if (added) {
        keys.push_back(it.key());
        budget.columns(keys.size());
        row.resize(keys.size());
      }
      const Json& v = it.value();
      Cell& cell = row[slot->second];
      if (v.is_null())
        cell = std::nullopt;
      else if (v.is_string())
        cell = v.get<std::string>();
      else if (v.is_boolean())
        cell = v.get<bool>() ? "1" : "0";
      else if (v.is_number()) {
        if (!numbers) numbers = number_texts(item_text);
        const auto found = numbers->find(it.key());
        cell = found != numbers->end() ? found->second : v.dump();
      } else
        cell = dump_json(v);
    }
    budget.bytes(row.size() * sizeof(Cell));
    for (const auto& cell : row)
      if (cell) budget.cell(cell->size());
    sheet.rows.push_back(std::move(row));
    skip_space();
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    if (at < text.size() && text[at] == ']') {
      ++at;
      break;
    }
    throw not_json("a ',' or ']' is missing after item " + std::to_string(item));
  }
  skip_space();
  if (at != text.size()) throw not_json("text after the array");
  if (keys.empty()) throw ImportError("The JSON array holds no objects with fields");
  // Rows read before a key first appeared lack its cell.
  for (auto& row : sheet.rows) {
    if (row.size() == keys.size()) continue;
    budget.bytes((keys.size() - row.size()) * sizeof(Cell));
    row.resize(keys.size());
  }
  sheet.headers = unique_headers(keys, &sheet.notes);
  return sheet;
}

}  // namespace zorva::importing
