// The JSON text MariaDB returns for EXPLAIN FORMAT=JSON, brought to MySQL's EXPLAIN JSON shape. Any text
// ends in a plan with a query block or a clear error; nothing may crash.
#include "db/errors.h"
#include "db/mysql/mysql_plan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const Json plan = mysql::plan_from_server(text);
    const Json& block = plan.at("query_block");
    if (!block.is_object()) std::abort();
    (void)plan.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const DbError&) {
  }
  return 0;
}
