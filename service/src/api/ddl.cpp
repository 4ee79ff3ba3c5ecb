// POST /ddl/create-preview, /ddl/alter-preview (no connection) and /ddl/execute.
#include "api/errors.h"
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "ddl/table_ddl.h"
#include "sql/lexer.h"
#include "sql/literals.h"

#include <cctype>
#include <chrono>

namespace zorva {
namespace {

template <typename Fn>
JsonReply preview(const Json& body, Fn&& make) {
  try {
    return JsonReply{200, Json{{"success", true}, {"ddl", make(body)}}};
  } catch (const ddl::DdlInputError& e) {
    return JsonReply{400, failure(e.what())};
  }
}

const Json& profile_of(const Json& body) {
  auto it = body.find("connection");
  if (it == body.end() || it->is_null()) throw bad_request("Field 'connection' (the connection profile) is required");
  if (!it->is_object()) throw bad_request("Field 'connection' must be a connection profile object");
  return *it;
}

bool begins_transaction(const std::string& statement) {
  std::string word;
  for (char c : statement) {
    if (std::isalpha(static_cast<unsigned char>(c)))
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (!word.empty() || !std::isspace(static_cast<unsigned char>(c)))
      break;
  }
  return word == "BEGIN" && sql::upper(statement).find("END") == std::string::npos;
}

// Runs every statement of the script in order; returns the first failure's text, empty when all ran.
// A script that opened a transaction is rolled back when a later statement fails, so the session is
// not left inside a failed transaction and nothing of the script stays half done. Each statement that
// ran (or failed) goes to the audit trail with its outcome. The first `own` statements are the service's
// own (in the engine's SQL already); the rest is the designer's text, read as the user's.
std::string run_script(Session& session, const std::vector<std::string>& statements, const ServiceContext& context,
                       const Json& profile, const std::string& database, std::size_t own,
                       const std::string& note = "") {
  const sql::Dialect dialect = dialect_of(session).lexical();
  const SqlSource text_source = session.sql_source;
  bool in_transaction = false;
  for (size_t i = 0; i < statements.size(); ++i) {
    session.sql_source = i < own ? SqlSource::Service : text_source;
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    try {
      session.execute(statements[i]);
      if (begins_transaction(statements[i])) in_transaction = true;
      audit_statement(context, profile, database, statements[i], dialect, true, elapsed(),
                      note.empty() ? "Designer DDL" : note, i);
    } catch (const std::exception& e) {
      audit_statement(context, profile, database, statements[i], dialect, false, elapsed(), e.what(), i);
      rethrow_if_request_failure();
      if (in_transaction) {
        try {
          session.execute("ROLLBACK");
        } catch (const std::exception&) {
          // the engine ended the transaction itself
        }
      }
      if (statements.size() == 1) return e.what();
      return "Statement " + std::to_string(i + 1) + " of " + std::to_string(statements.size()) + " failed: " + e.what();
    }
  }
  return "";
}

}  // namespace

void register_ddl_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/ddl/create-preview", BodyRule::Required,
      [](const Json& body, const PathParams&, const HttpRequest&) { return preview(body, ddl::create_table); });
  router.add_json(
      "POST", "/ddl/alter-preview", BodyRule::Required,
      [](const Json& body, const PathParams&, const HttpRequest&) { return preview(body, ddl::alter_table); });
  // Runs DDL text in the given database (the connection's own when none). With `routineName` and
  // `routineType` it saves a routine from its edited definition: an engine that replaces routines in
  // place does so as one unit (SqlSession::replace_routine); elsewhere the routine is dropped and the text
  // run, the current definition read first and run again when the new text fails, so a failed save never
  // leaves the routine dropped.
  router.add_json(
      "POST", "/ddl/execute", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json profile = context.connections->fill_secrets(profile_of(body));
        const std::string database = text_field(body, "database");
        const std::string script = text_field(body, "ddl");
        const std::string routine = text_field(body, "routineName");
        const std::string routine_type = sql::upper(text_field(body, "routineType"));
        if (!routine.empty() && routine_type != "PROCEDURE" && routine_type != "FUNCTION")
          throw bad_request("Field 'routineType' must be PROCEDURE or FUNCTION");
        auto lease = context.sessions->acquire(profile, database);
        auto statements = lease->split(script);
        if (statements.empty()) throw bad_request("There is no DDL to run");
        const std::string drop =
            "DROP " + routine_type + " IF EXISTS " + dialect_of(*lease).qualified(database, routine);
        std::string previous;
        if (!routine.empty()) {
          const auto t0 = std::chrono::steady_clock::now();
          if (auto refused = lease->replace_routine(database, routine, routine_type, statements)) {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            for (size_t i = 0; i < statements.size(); ++i)
              audit_statement(context, profile, database, statements[i], dialect_of(*lease).lexical(), refused->empty(),
                              ms, refused->empty() ? "Designer DDL" : *refused, i);
            if (refused->empty()) return JsonReply{200, Json{{"success", true}}};
            return JsonReply{500, failure(*refused)};
          }
          try {
            previous = lease->routine_ddl(database, routine, routine_type);
          } catch (const std::exception&) {
            previous.clear();  // a new routine: nothing to restore
          }
        }
        if (!routine.empty()) statements.insert(statements.begin(), drop);
        std::string error = run_script(*lease, statements, context, profile, database, routine.empty() ? 0 : 1);
        if (error.empty()) return JsonReply{200, Json{{"success", true}}};
        if (!previous.empty()) {
          const std::string restore_error = run_script(*lease, {drop, previous}, context, profile, database, 2,
                                                       "Restoring the previous definition of " + routine);
          error += restore_error.empty()
                       ? ". The previous definition of " + routine + " was restored."
                       : ". Restoring the previous definition of " + routine + " failed too: " + restore_error;
        }
        return JsonReply{500, failure(error)};
      });
}

}  // namespace zorva
