// Documents as a MongoDB server sends them (raw BSON, one after another, as in a reply's batch),
// converted for the page. A hostile server chooses every byte: nothing may crash, a document nested
// too deep is refused, and whatever is converted can be written out as JSON text.
#include "db/mongo/extended_json.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorva::mongo;
  bson_reader_t* reader = bson_reader_new_from_data(data, size);
  bool eof = false;
  while (const bson_t* doc = bson_reader_read(reader, &eof)) {
    try {
      const Json out = to_json(doc);
      if (out.dump(-1, ' ', false, Json::error_handler_t::replace).empty()) std::abort();
    } catch (const DocumentTooDeep&) {
    }
  }
  bson_reader_destroy(reader);
  return 0;
}
