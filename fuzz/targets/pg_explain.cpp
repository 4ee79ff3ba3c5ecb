// The JSON text PostgreSQL returns for EXPLAIN (FORMAT JSON), read into MySQL's EXPLAIN JSON shape.
// Any text ends in a plan of that shape or a clear error.
#include "db/errors.h"
#include "db/postgres/pg_plan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const Json plan = postgres::mysql_plan_from_postgres(text);
    const Json& block = plan.at("query_block");
    if (!block.at("nested_loop").is_array() || !block.at("cost_info").at("query_cost").is_string()) std::abort();
    (void)plan.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const DbError&) {
  }
  return 0;
}
