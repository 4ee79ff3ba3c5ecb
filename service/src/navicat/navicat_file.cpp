// Reading a Navicat connection file: the <Connection> elements of an .ncx file, or the same list as
// JSON in the shapes converters of XML give it. Only attributes are read; a text of any other form is
// a FormatError whose message the user sees.
#include "navicat/navicat_parts.h"

#include "common/json.h"

#include <expat.h>

#include <memory>
#include <sstream>

namespace zorva::navicat::parts {
namespace {

// ---- XML ----

struct XmlState {
  std::vector<Attributes> connections;
  bool saw_connections_root = false;
};

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<XmlState*>(user);
  const std::string element = lower(name);
  if (element == "connections") st->saw_connections_root = true;
  if (element != "connection") return;
  Attributes a;
  for (int i = 0; atts[i] && atts[i + 1]; i += 2) a[lower(atts[i])] = atts[i + 1];
  st->connections.push_back(std::move(a));
}

std::vector<Attributes> parse_xml(const std::string& content) {
  XmlState st;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                                       XML_ParserFree);
  if (!parser) throw std::runtime_error("Out of memory while reading the Navicat file");
  XML_SetUserData(parser.get(), &st);
  XML_SetStartElementHandler(parser.get(), on_start);
  if (XML_Parse(parser.get(), content.data(), static_cast<int>(content.size()), XML_TRUE) == XML_STATUS_ERROR) {
    std::ostringstream msg;
    msg << "Invalid Navicat XML at line " << XML_GetCurrentLineNumber(parser.get()) << ": "
        << XML_ErrorString(XML_GetErrorCode(parser.get()));
    throw FormatError(msg.str());
  }
  if (!st.saw_connections_root && st.connections.empty())
    throw FormatError("This XML is not a Navicat connection list (no <Connections> element).");
  return st.connections;
}

// ---- JSON ----

Attributes attributes_of(const Json& object) {
  Attributes a;
  auto take = [&a](const Json& obj) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      std::string key = it.key();
      while (!key.empty() && (key[0] == '@' || key[0] == '-' || key[0] == '_')) key.erase(0, 1);
      const Json& v = it.value();
      if (v.is_string())
        a[lower(key)] = v.get<std::string>();
      else if (v.is_number_integer())
        a[lower(key)] = std::to_string(v.get<long long>());
      else if (v.is_number())
        a[lower(key)] = v.dump();
      else if (v.is_boolean())
        a[lower(key)] = v.get<bool>() ? "true" : "false";
    }
  };
  take(object);
  // Converters of XML to JSON put attributes under "$" or "_attributes".
  for (const char* holder : {"$", "_attributes", "attributes"}) {
    if (object.contains(holder) && object[holder].is_object()) take(object[holder]);
  }
  return a;
}

const Json* member(const Json& object, const char* name) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (lower(it.key()) == name) return &it.value();
  }
  return nullptr;
}

std::vector<Attributes> parse_json(const std::string& content) {
  Json doc;
  try {
    doc = zorva::parse_json_text(content);
  } catch (const zorva::JsonTooDeep& e) {
    throw FormatError(std::string("Invalid Navicat JSON: ") + e.what());
  } catch (const Json::parse_error& e) {
    throw FormatError(std::string("Invalid Navicat JSON: ") + e.what());
  }
  const Json* list = &doc;
  for (int depth = 0; depth < 3 && list->is_object(); ++depth) {
    const Json* next = member(*list, "connections");
    if (!next) next = member(*list, "connection");
    if (!next) break;
    list = next;
  }
  std::vector<Attributes> out;
  if (list->is_array()) {
    for (const Json& item : *list) {
      if (!item.is_object()) throw FormatError("Every entry of a Navicat JSON connection list must be an object.");
      out.push_back(attributes_of(item));
    }
  } else if (list->is_object() && list != &doc) {
    out.push_back(attributes_of(*list));
  } else if (list->is_object() && (member(doc, "conntype") || member(doc, "connectionname"))) {
    out.push_back(attributes_of(doc));
  } else {
    throw FormatError("This JSON is not a Navicat connection list (expected a list of connections).");
  }
  return out;
}

}  // namespace

std::vector<Attributes> read_entries(const std::string& content) {
  std::string text = content;
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // byte-order mark
  const std::string t = trim(text);
  if (t.empty()) throw FormatError("The Navicat text is empty.");

  std::vector<Attributes> entries;
  if (t[0] == '<')
    entries = parse_xml(t);
  else if (t[0] == '{' || t[0] == '[')
    entries = parse_json(t);
  else
    throw FormatError("The text is neither Navicat XML (.ncx) nor JSON.");
  if (entries.empty()) throw FormatError("The Navicat file holds no connections.");
  return entries;
}

}  // namespace zorva::navicat::parts
