// The collection browser's filter, sort and document texts: read as Extended JSON, written back, read
// again. Whatever is accepted must come back as the same BSON (the editor's round trip), and nothing
// may crash.
#include "db/mongo/extended_json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorva::mongo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  BsonPtr doc;
  try {
    doc = parse_document(text, "document", true);
  } catch (const JsonSyntaxError&) {
    return 0;
  }
  const Json out = to_json(doc.get());
  BsonPtr again;
  try {
    again = parse_document(out.dump(), "document", true);
  } catch (const JsonSyntaxError&) {
    // A document that was read must be readable again once written.
    std::abort();
  }
  if (!bson_equal(doc.get(), again.get())) std::abort();
  return 0;
}
