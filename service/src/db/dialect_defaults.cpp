// The standard-SQL answers every dialect starts from (db/dialect.h), apart from the engine registry so
// that the reader of MySQL-form statements and its fuzz target need no engine.
#include "db/dialect.h"

#include "sql/literals.h"

#include <algorithm>
#include <cctype>

namespace zorva {

std::string SqlDialect::quote_name(std::string_view name) const { return sql::quote_with(name, '"'); }

std::string SqlDialect::name_list(const std::vector<std::string>& names) const {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + quote_name(n);
  return out;
}

std::string SqlDialect::select_list(const std::vector<std::string>& names) const {
  return names.empty() ? "*" : name_list(names);
}

std::string SqlDialect::rename_table(const std::string& from, std::string_view to) const {
  return "ALTER TABLE " + from + " RENAME TO " + quote_name(to);
}

std::string SqlDialect::limit_offset(std::string_view limit, std::string_view offset) const {
  return "LIMIT " + std::string(limit) + " OFFSET " + std::string(offset);
}

std::string SqlDialect::limit_offset(std::int64_t limit, std::int64_t offset) const {
  return limit_offset(std::to_string(limit), std::to_string(offset));
}

std::string SqlDialect::text_literal(std::string_view text) const {
  std::string out;
  append_text_literal(out, text);
  return out;
}

void SqlDialect::append_text_literal(std::string& out, std::string_view text) const {
  sql::append_text_literal(out, text, false);
}

std::string SqlDialect::binary_literal(const std::string& hex_digits) const {
  return "X'" + sql::upper(hex_digits) + "'";
}

std::string SqlDialect::type_name(TypeFamily family) const {
  switch (family) {
    case TypeFamily::Boolean:
      return "boolean";
    case TypeFamily::Integer:
      return "integer";
    case TypeFamily::SmallInt:
      return "smallint";
    case TypeFamily::BigInt:
      return "bigint";
    case TypeFamily::Double:
      return "double precision";
    case TypeFamily::Decimal:
      return "numeric";
    case TypeFamily::Text:
      return "text";
    case TypeFamily::Blob:
      return "blob";
    case TypeFamily::Date:
      return "date";
    case TypeFamily::Time:
      return "time";
    case TypeFamily::DateTime:
      return "timestamp";
  }
  return "text";
}

std::string SqlDialect::inferred_type(const InferredColumn& c) const {
  auto upper = [this](TypeFamily family) {
    std::string name = type_name(family);
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
  };
  const std::string precision = std::to_string(std::min(c.precision, 65));
  switch (c.kind) {
    case InferredKind::Integer:
      return upper(TypeFamily::BigInt);
    case InferredKind::BigNumber:
      return upper(TypeFamily::Decimal) + "(" + precision + ",0)";
    case InferredKind::Decimal:
      return upper(TypeFamily::Decimal) + "(" + precision + "," + std::to_string(std::min(c.scale, 30)) + ")";
    case InferredKind::Date:
      return upper(TypeFamily::Date);
    case InferredKind::DateTime:
      return upper(TypeFamily::DateTime);
    case InferredKind::ShortText:
      return "VARCHAR(" + std::to_string(std::max<std::size_t>(c.max_length, 1)) + ")";
    case InferredKind::LongText:
      return upper(TypeFamily::Text);
  }
  return "TEXT";
}

std::string SqlDialect::qualified(std::string_view schema, std::string_view name) const {
  return schema.empty() ? quote_name(name) : quote_name(schema) + "." + quote_name(name);
}

std::string MysqlFormDialect::information_schema_view(std::string_view) const { return ""; }

}  // namespace zorva
