// The call areas' audit lines: the service's audit trail when the run has one, else nothing.
#include "api/context.h"
#include "audit/audit_log.h"

namespace zorva {

void record_audit(const ServiceContext& context, AuditEvent event, sql::Dialect dialect) noexcept {
  if (context.audit) context.audit->record(std::move(event), dialect);
}

void audit_statement(const ServiceContext& context, const Json& profile, const std::string& database,
                     const std::string& statement, sql::Dialect dialect, bool ok, double ms, const std::string& details,
                     std::size_t index) noexcept {
  if (context.audit) context.audit->record_statement(profile, database, statement, dialect, ok, ms, details, index);
}

void audit_statement(const ServiceContext& context, const Json& profile, const std::string& database,
                     const std::string& statement, const std::vector<std::string>& words, sql::Dialect dialect, bool ok,
                     double ms, const std::string& details, std::size_t index) noexcept {
  if (context.audit)
    context.audit->record_statement(profile, database, statement, words, dialect, ok, ms, details, index);
}

}  // namespace zorva
