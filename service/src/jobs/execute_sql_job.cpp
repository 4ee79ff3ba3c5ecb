#include "jobs/execute_sql_job.h"

#include "db/dialect.h"
#include "db/engine.h"
#include "sql/lexer.h"

namespace zorva {

namespace {

constexpr int kErrorLinesShown = 50;

std::string excerpt(const std::string& statement) {
  std::string out;
  for (char c : statement.substr(0, 120)) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  if (statement.size() > 120) out += "...";
  return out;
}

std::string plural(std::int64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

ExecuteSqlRequest parse_execute_sql_request(const Json& body) {
  ExecuteSqlRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  request.sql = text_field(body, "sqlContent");
  if (request.connection.empty()) throw BadRequest("connection is required");
  std::string_view text = request.sql;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) throw BadRequest("The SQL file is empty");
  if (body.contains("options") && body["options"].is_object()) {
    const Json& o = body["options"];
    auto flag = [&](const char* key, bool& target) {
      if (o.contains(key) && o[key].is_boolean()) target = o[key].get<bool>();
    };
    flag("continueOnError", request.options.continue_on_error);
    flag("runMultipleQueries", request.options.run_multiple_queries);
    flag("setAutocommitZero", request.options.set_autocommit_zero);
    if (o.contains("encoding") && o["encoding"].is_string())
      request.options.encoding = o["encoding"].get<std::string>();
  }
  connection_spec(request.connection);
  return request;
}

std::int64_t run_sql_script(Job& job, Session& session, const std::string& script, const ExecuteSqlOptions& options) {
  const SqlDialect& dialect = dialect_of(session);
  std::string_view text = script;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);  // a byte-order mark left in the text
  const auto statements = sql::split_script(text, dialect.lexical());
  const auto total = static_cast<std::int64_t>(statements.size());
  job.set_counter("queries", total);
  job.set_counter("processed", 0);
  job.set_counter("errorsCount", 0);
  if (total == 0) {
    job.log("[SQL] The file holds no statements");
    return 0;
  }
  job.log("[SQL] " + plural(total, "statement") + " to run" +
          (options.set_autocommit_zero ? " in one transaction" : ""));

  bool in_transaction = false;
  if (options.set_autocommit_zero) {
    session.execute(dialect.begin_batch());
    in_transaction = true;
  }
  auto roll_back = [&]() {
    if (!in_transaction) return;
    try {
      session.execute("ROLLBACK");
      if (!dialect.end_batch().empty()) session.execute(dialect.end_batch());
    } catch (...) {
    }
    in_transaction = false;
  };

  std::int64_t processed = 0;  // statements that ran without error
  std::int64_t errors = 0;
  std::int64_t index = 0;
  try {
    for (const auto& statement : statements) {
      job.checkpoint();
      ++index;
      // PostgreSQL ends a whole transaction at its first error: each statement gets a savepoint so that
      // a failed one is undone alone and the run can go on.
      const bool savepoint = dialect.error_aborts_transaction() && in_transaction && options.continue_on_error;
      try {
        if (savepoint) session.execute("SAVEPOINT zorva_script");
        session.execute(statement);
        if (savepoint) session.execute("RELEASE SAVEPOINT zorva_script");
        ++processed;
        job.set_counter("processed", processed);
      } catch (const std::exception& e) {
        if (savepoint) {
          try {
            session.execute("ROLLBACK TO SAVEPOINT zorva_script");
            session.execute("RELEASE SAVEPOINT zorva_script");
          } catch (...) {
          }
        }
        ++errors;
        job.set_counter("errorsCount", errors);
        if (errors <= kErrorLinesShown)
          job.log("[ERR] Statement " + std::to_string(index) + ": " + e.what() + " -- " + excerpt(statement));
        else if (errors == kErrorLinesShown + 1)
          job.log("[ERR] More errors follow; only their count is kept");
        if (!options.continue_on_error) {
          if (in_transaction) {
            roll_back();
            job.log("[ERR] Rolled back: no statement of this run was kept" +
                    std::string(dialect.ddl_commits()
                                    ? " (statements that commit by themselves, such as CREATE or DROP, stay)"
                                    : ""));
          } else {
            job.log("[ERR] Stopped at statement " + std::to_string(index) + "; the " + plural(processed, "statement") +
                    " before it ran and stay");
          }
          throw std::runtime_error("Statement " + std::to_string(index) + " failed: " + e.what());
        }
      }
      job.set_percent(100.0 * static_cast<double>(index) / static_cast<double>(total));
    }
  } catch (const JobStopped&) {
    if (in_transaction) {
      roll_back();
      job.log("[SQL] Stopped after statement " + std::to_string(index) +
              ": rolled back, no statement of this run was kept");
    } else {
      job.log("[SQL] Stopped after statement " + std::to_string(index) + "; the " + plural(processed, "statement") +
              " that ran stay");
    }
    throw;
  }

  if (in_transaction) {
    try {
      session.execute("COMMIT");
    } catch (const std::exception& e) {
      // A script that ended the transaction itself (COMMIT) leaves SQLite with none to commit.
      if (!dialect.no_transaction_to_commit(e.what())) {
        roll_back();
        throw std::runtime_error(std::string("The commit failed, nothing was kept: ") + e.what());
      }
    }
    if (!dialect.end_batch().empty()) session.execute(dialect.end_batch());
    job.log("[SQL] Committed");
  }
  if (errors > kErrorLinesShown) job.log("[ERR] " + plural(errors - kErrorLinesShown, "more error") + " not shown");
  job.log("[SQL] Finished: " + plural(processed, "statement") + " ran, " + plural(errors, "error"));
  return errors;
}

void run_execute_sql(Job& job, SessionCache& sessions, const ExecuteSqlRequest& request) {
  job.set_message("Connecting...");
  auto session = sessions.acquire(request.connection, request.database);
  job.set_message("Running statements...");
  const std::int64_t errors = run_sql_script(job, *session, request.sql, request.options);
  job.set_message(errors ? "Finished with errors" : "Finished");
  job.complete(std::nullopt);
}

}  // namespace zorva
