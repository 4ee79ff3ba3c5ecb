// The reader of the workbench's MySQL-form statements, for every engine of the build that translates
// them, on any text.
#include "db/engine_registry.h"
#include "db/mysql_form.h"
#include "sql/lexer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using namespace zorva;

namespace {

// The registry's dialects that read the MySQL form (the others run it natively).
const std::vector<const MysqlFormDialect*>& translating_dialects() {
  static const std::vector<const MysqlFormDialect*> list = [] {
    std::vector<const MysqlFormDialect*> out;
    for (const EngineEntry& engine : engines())
      if (const auto* dialect = dynamic_cast<const MysqlFormDialect*>(engine.dialect)) out.push_back(dialect);
    return out;
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const MysqlFormDialect* dialect : translating_dialects()) {
    for (const auto& statement : sql::split_statements(text, sql::Dialect::MySQL)) {
      const MysqlFormPlan plan = read_mysql_form(statement, *dialect);
      for (const auto& native : plan.statements) (void)sql::split_statements(native, dialect->lexical());
      (void)dialect->qualified(plan.target.schema, plan.target.name);
    }
    (void)rewrite_mysql_form(text, *dialect);
  }
  return 0;
}
