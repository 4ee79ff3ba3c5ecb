#pragma once
// Hides passwords in SQL text before it is written anywhere (the audit trail, the service log).
#include "sql/lexer.h"

#include <string>
#include <vector>

namespace zorva::audit {

inline constexpr const char* kMaskedSecret = "***";

struct MaskedSql {
  std::string text;                  // the statement with every secret replaced by ***
  std::vector<std::string> secrets;  // the values that were hidden (to scrub them from error texts)
};

// Masks, by token and never inside other literals:
//   IDENTIFIED BY '…'   IDENTIFIED [WITH|VIA plugin] {BY|AS|USING} '…'   PASSWORD('…')
//   PASSWORD '…' (PostgreSQL roles)   SET PASSWORD … = '…'   <name>PASSWORD = '…' (MASTER_PASSWORD = '…')
//   and, inside any string literal, connection strings: scheme://user:pass@…  and  password=…/pwd=…
MaskedSql mask_sql_secrets(const std::string& sql, sql::Dialect dialect = sql::Dialect::MySQL);

// Connection strings only (for free text that is not SQL): scheme://user:pass@host and password=… keys.
std::string mask_connection_strings(const std::string& text);

// Replaces every occurrence of the given secrets in `text` (an engine's error may quote the statement).
std::string scrub(std::string text, const std::vector<std::string>& secrets);

}  // namespace zorva::audit
