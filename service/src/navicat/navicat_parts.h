#pragma once
// The Navicat import's pieces (navicat/ only): the connections a file lists, each as its attributes
// under lower-cased names, whatever the file's form.
#include "common/text.h"
#include "navicat/navicat_import.h"

#include <map>
#include <string>
#include <vector>

namespace zorva::navicat::parts {

using Attributes = std::map<std::string, std::string>;  // keys lower-cased

using text::lower;
using text::trim;

// The connections of a Navicat text (.ncx XML, or the same list as JSON; a byte-order mark is
// skipped), in file order. Throws FormatError for a text that is not such a list or lists none.
std::vector<Attributes> read_entries(const std::string& content);

}  // namespace zorva::navicat::parts
