// The translation of the workbench's MySQL-form statements for SQLite, on any text.
#include "sql/lexer.h"
#include "sql/sqlite_dialect.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zorva::sql;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& statement : split_statements(text, Dialect::MySQL)) {
    const SqlitePlan plan = plan_for_sqlite(statement);
    for (const auto& native : plan.statements) (void)split_statements(native, Dialect::SQLite);
    (void)sqlite_qualified(plan.target);
  }
  (void)rewrite_for_sqlite(text);
  return 0;
}
