// The import readers on any file a user may pick: the first byte chooses the reader (comma- or
// tab-separated text, a JSON array, an .xlsx workbook, or the raw ZIP reader), the rest is the file.
// Bad input must end in ImportError; what is accepted must be a rectangle the column guesser can read.
#include "jobs/import_readers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace zorva::importing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  Sheet sheet;
  try {
    switch (data[0] % 5) {
      case 0:
        sheet = read_delimited(as_utf8(file), ',');
        break;
      case 1:
        sheet = read_delimited(as_utf8(file), '\t');
        break;
      case 2:
        sheet = read_json(as_utf8(file));
        break;
      case 3:
        sheet = read_xlsx(file);
        break;
      default: {
        // Small limits, so a declared size can never make the reader allocate much.
        ZipReader zip(file, ZipLimits{1 << 20, 4 << 20});
        for (const auto& name : zip.names()) (void)zip.read(name);
        return 0;
      }
    }
  } catch (const ImportError&) {
    return 0;
  }
  for (const auto& row : sheet.rows)
    if (row.size() != sheet.headers.size()) std::abort();
  const auto guesses = infer_columns(sheet);
  if (guesses.size() != sheet.headers.size()) std::abort();
  for (const auto& guess : guesses)
    for (const char* engine : {"sqlite", "mariadb", "postgres"})
      if (column_type(guess, engine).empty()) std::abort();
  return 0;
}
