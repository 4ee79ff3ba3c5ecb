// POST /schema/diff and POST /schema/sync.
#include "api/errors.h"
#include "api/routes.h"
#include "audit/audit_log.h"
#include "compare/schema_diff.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "sql/lexer.h"

#include <chrono>

namespace zorva {
namespace {

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

void register_compare_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/schema/diff", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json source_profile = context.connections->fill_secrets(profile_field(body, "sourceConnection"));
        const Json target_profile = context.connections->fill_secrets(profile_field(body, "targetConnection"));
        const std::string source_db = required_text_field(body, "sourceDatabase");
        const std::string target_db = required_text_field(body, "targetDatabase");
        try {
          compare::SchemaSide source, target;
          {
            auto lease = context.sessions->acquire(source_profile, source_db);
            source = compare::read_side(*lease, source_db);
          }
          {
            auto lease = context.sessions->acquire(target_profile, target_db);
            target = compare::read_side(*lease, target_db);
          }
          Json diff = compare::diff_schemas(source, target);
          return JsonReply{200, Json{{"success", true}, {"diff", diff}}};
        } catch (const std::exception& e) {
          rethrow_if_request_failure();
          return JsonReply{500, failure(e.what())};
        }
      });

  // Runs the statements in order in one session and stops at the first failure. Foreign-key checks
  // are off for the batch on MariaDB and SQLite (as the script preview shows) and on again afterwards.
  router.add_json(
      "POST", "/schema/sync", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json profile = context.connections->fill_secrets(profile_field(body, "targetConnection"));
        const std::string database = required_text_field(body, "targetDatabase");
        auto it = body.find("statements");
        if (it == body.end() || !it->is_array())
          throw bad_request("Field 'statements' must be a list of SQL statements");
        std::vector<std::string> statements;
        for (const auto& s : *it) {
          if (!s.is_string()) throw bad_request("Field 'statements' must be a list of SQL statements");
          statements.push_back(s.get<std::string>());
        }
        if (statements.empty()) throw bad_request("There is no statement to synchronize");

        auto lease = context.sessions->acquire(profile, database);
        // The statements come from /schema/diff, written in the target engine's own SQL.
        lease->sql_source = SqlSource::Service;
        const sql::Dialect dialect = dialect_of(*lease).lexical();
        // The engine's own switch (none on PostgreSQL, which checks each statement).
        const std::string keys_off = dialect_of(*lease).foreign_key_checks(false);
        const std::string keys_on = dialect_of(*lease).foreign_key_checks(true);
        std::size_t audited = 0;
        // Runs one statement and records it; returns the error, empty on success.
        auto run = [&](const std::string& statement) -> std::string {
          const auto t0 = std::chrono::steady_clock::now();
          try {
            StatementResult r = lease->execute(statement);
            audit_statement(context, profile, database, statement, dialect, true, elapsed_ms(t0),
                            std::to_string(r.affected_rows) + " row(s) affected", audited++);
            return "";
          } catch (const std::exception& e) {
            rethrow_if_request_failure();
            const std::string error = e.what();
            audit_statement(context, profile, database, statement, dialect, false, elapsed_ms(t0),
                            error.empty() ? "failed" : error, audited++);
            return error.empty() ? "The statement failed" : error;
          }
        };
        if (!keys_off.empty()) {
          const std::string error = run(keys_off);
          if (!error.empty()) return JsonReply{500, Json{{"success", false}, {"executedCount", 0}, {"error", error}}};
        }
        std::size_t executed = 0;
        std::string error;
        for (; executed < statements.size(); ++executed) {
          const auto parts = lease->split(statements[executed]);
          for (const auto& part : parts) {
            error = run(part);
            if (!error.empty()) break;
          }
          if (!error.empty()) break;
        }
        if (!keys_on.empty()) run(keys_on);
        if (error.empty()) return JsonReply{200, Json{{"success", true}, {"executedCount", executed}}};
        const std::string first_line = statements[executed].substr(0, statements[executed].find('\n'));
        return JsonReply{500, Json{{"success", false},
                                   {"executedCount", executed},
                                   {"failedIndex", executed},
                                   {"failedStatement", statements[executed]},
                                   {"error", "Statement " + std::to_string(executed + 1) + " of " +
                                                 std::to_string(statements.size()) + " failed (" + first_line +
                                                 "): " + error + ". " + std::to_string(executed) +
                                                 " statement(s) ran before it; the rest did not run."}}};
      });
}

}  // namespace zorva
