#pragma once
// The Navicat import's pieces (navicat/ only): the connections a file lists, each as its attributes
// under lower-cased names, whatever the file's form.
#include "navicat/navicat_import.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace zorva::navicat::parts {

using Attributes = std::map<std::string, std::string>;  // keys lower-cased

inline std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

inline std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The connections of a Navicat text (.ncx XML, or the same list as JSON; a byte-order mark is
// skipped), in file order. Throws FormatError for a text that is not such a list or lists none.
std::vector<Attributes> read_entries(const std::string& content);

}  // namespace zorva::navicat::parts
