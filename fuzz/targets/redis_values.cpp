// A value the key manager is asked to write, as the request gives it (any JSON value, or text that may
// hold JSON): its items for a list, set or sorted set, its fields for a hash, and the text each element
// is written as; and bytes read back from Redis shown as text.
#include "common/json.h"
#include "db/redis/redis_session.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first byte says whether the value came as text or as a JSON value of the request.
  redis::Json value = text;
  if (data[0] & 1) {
    try {
      value = parse_json_text(text);
    } catch (const std::exception&) {
      return 0;  // the request itself would have been refused
    }
  }
  try {
    const redis::Json items = redis::value_items(value);
    if (!items.is_array()) std::abort();
    for (const auto& item : items) (void)redis::element_text(item);
  } catch (const DbError&) {
  }
  try {
    const redis::Json fields = redis::hash_fields(value);
    if (!fields.is_object() || fields.empty()) std::abort();
    for (const auto& [name, field] : fields.items()) (void)redis::element_text(field);
  } catch (const DbError&) {
  }
  // Bytes from the server: escaped text is always valid UTF-8; hex goes back to the same bytes.
  if (!redis::valid_utf8(redis::escape_bytes(text))) std::abort();
  if (redis::from_hex(redis::to_hex(text)) != text) std::abort();
  try {
    (void)redis::from_hex(text);
  } catch (const DbError&) {
  }
  return 0;
}
