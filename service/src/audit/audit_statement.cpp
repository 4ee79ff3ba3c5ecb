// What other areas record: a profile named by its name alone, nothing while the service runs without
// an audit trail, and a statement as QUERY or DDL with its kind of object, at most 200 of a script.
#include "audit/audit_log.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zorva {
namespace {

constexpr std::size_t kAuditedStatementsPerScript = 200;

}  // namespace

std::string connection_label(const Json& profile) {
  if (!profile.is_object()) return "";
  auto name = profile.find("name");
  if (name != profile.end() && name->is_string() && !name->get<std::string>().empty()) return name->get<std::string>();
  return "";
}

void AuditLog::record_statement(const Json& profile, const std::string& database, const std::string& statement,
                                sql::Dialect dialect, bool ok, double ms, const std::string& details,
                                std::size_t index) noexcept {
  if (index > kAuditedStatementsPerScript) return;
  try {
    record_statement(profile, database, statement,
                     sql::statement_head(statement, dialect, kAuditedStatementWords).words, dialect, ok, ms, details,
                     index);
  } catch (...) {
  }
}

void AuditLog::record_statement(const Json& profile, const std::string& database, const std::string& statement,
                                const std::vector<std::string>& words, sql::Dialect dialect, bool ok, double ms,
                                const std::string& details, std::size_t index) noexcept {
  if (index > kAuditedStatementsPerScript) return;
  try {
    AuditEvent event;
    event.connection = connection_label(profile);
    event.database = database;
    if (index == kAuditedStatementsPerScript) {
      event.category = "QUERY";
      event.action = "SCRIPT CONTINUES";
      event.details = "Statements after the first " + std::to_string(kAuditedStatementsPerScript) +
                      " of this script are not recorded one by one";
      record(std::move(event), dialect);
      return;
    }
    // The first words: the keyword, and for DDL the kind of object (CREATE OR REPLACE VIEW → CREATE VIEW).
    const std::string keyword = words.empty() ? "" : words.front();
    static const char* ddl[] = {"CREATE", "ALTER", "DROP", "TRUNCATE", "RENAME", "COMMENT"};
    static const char* kinds[] = {"TABLE",   "VIEW",  "DATABASE", "SCHEMA", "INDEX",    "PROCEDURE", "FUNCTION",
                                  "TRIGGER", "EVENT", "USER",     "ROLE",   "SEQUENCE", "TYPE",      "SERVER"};
    const bool is_ddl = std::find(std::begin(ddl), std::end(ddl), keyword) != std::end(ddl);
    std::string action = keyword.empty() ? "QUERY" : keyword;
    if (is_ddl)
      for (std::size_t i = 1; i < words.size(); ++i)
        if (std::find(std::begin(kinds), std::end(kinds), words[i]) != std::end(kinds)) {
          action += " " + words[i];
          break;
        }
    event.category = is_ddl ? "DDL" : "QUERY";
    event.action = action;
    event.query = statement;
    event.status = ok ? "SUCCESS" : "FAILED";
    event.duration_ms = ms;
    event.details = details;
    record(std::move(event), dialect);
  } catch (...) {
  }
}

}  // namespace zorva
