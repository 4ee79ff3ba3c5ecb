// The reader of the workbench's MySQL-form statements, for SQLite and PostgreSQL, on any text.
#include "db/mysql_form.h"
#include "sql/lexer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const MysqlFormDialect* dialect : {&sqlite_dialect(), &postgres_dialect()}) {
    for (const auto& statement : sql::split_statements(text, sql::Dialect::MySQL)) {
      const MysqlFormPlan plan = read_mysql_form(statement, *dialect);
      for (const auto& native : plan.statements) (void)sql::split_statements(native, dialect->lexical());
      (void)dialect->qualified(plan.target.schema, plan.target.name);
    }
    (void)rewrite_mysql_form(text, *dialect);
  }
  return 0;
}
