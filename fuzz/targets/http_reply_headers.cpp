// The header lines of a reply to the HTTP workbench, as libcurl hands them over one by one: interim
// status lines, repeated names in any case, folded or broken lines. Names are grouped case-blind, in
// arrival order, and only the last reply's headers count.
#include "http_client/http_parts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zorva::http_parts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Exchange exchange;
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    if (on_header(line.data(), 1, line.size(), &exchange) != line.size()) std::abort();
    if (line.rfind("HTTP/", 0) == 0) lines = 0;
    ++lines;
    start = end;
  }
  // Each name once (case-blind), each line kept at most once.
  std::size_t values = 0;
  for (const auto& [name, list] : exchange.headers) {
    if (name.empty() || list.empty()) std::abort();
    auto found = exchange.header_index.find(lower(name));
    if (found == exchange.header_index.end() || exchange.headers[found->second].first != name) std::abort();
    values += list.size();
  }
  if (exchange.header_index.size() != exchange.headers.size() || values > lines) std::abort();
  zorva::Json reply = zorva::Json::object();
  for (const auto& [name, list] : exchange.headers) reply[name] = list;
  (void)reply.dump(-1, ' ', false, zorva::Json::error_handler_t::replace);
  return 0;
}
