// The CSV / tab-separated reader as uploads use it: the file fed in blocks, here of a size the input
// chooses (a block may end inside a field, a quote pair or a CR LF). Whatever the cuts, the rows and the
// refusals are those of the whole text read at once; nothing may crash.
#include "jobs/import_readers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace zorva::importing;

namespace {

struct Outcome {
  std::vector<std::string> headers;
  std::vector<std::vector<Cell>> rows;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char separator = (data[0] & 1) ? '\t' : ',';
  const std::size_t block = 1 + data[1] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  ReadLimits limits;
  limits.max_bytes = 1 << 20;
  limits.max_columns = 256;

  Outcome whole;
  try {
    whole.headers =
        scan_delimited(text, separator, limits, [&](std::vector<Cell>& row) { whole.rows.push_back(row); }).headers;
  } catch (const ImportError& e) {
    whole.error = e.what();
  }
  Outcome pieces;
  try {
    DelimitedScanner scanner(separator, limits, [&](std::vector<Cell>& row) { pieces.rows.push_back(row); });
    for (std::size_t at = 0; at < text.size(); at += block) scanner.feed(text.substr(at, block));
    pieces.headers = scanner.finish().headers;
  } catch (const ImportError& e) {
    pieces.error = e.what();
  }
  // Both read the file or both refuse it; what they read is the same.
  if (whole.error.empty() != pieces.error.empty()) std::abort();
  if (!whole.error.empty()) return 0;
  if (!(whole == pieces)) std::abort();
  for (const auto& row : whole.rows)
    if (row.size() != whole.headers.size()) std::abort();
  return 0;
}
