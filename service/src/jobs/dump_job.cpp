#include "jobs/dump_job.h"

#include "db/dialect.h"
#include "db/engine.h"
#include "db/engine_registry.h"
#include "jobs/dump_parts.h"
#include "jobs/spool.h"

namespace zorva {

namespace {

constexpr int kDumpProblemsShown = 20;

}  // namespace

DumpRequest parse_dump_request(const Json& body) {
  DumpRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  request.table = text_field(body, "table");
  if (request.connection.empty()) throw BadRequest("connection is required");
  if (body.contains("withData") && body["withData"].is_boolean()) request.with_data = body["withData"].get<bool>();
  if (body.contains("options") && body["options"].is_object()) {
    const Json& o = body["options"];
    auto flag = [&](const char* key, bool& target) {
      if (o.contains(key) && o[key].is_boolean()) target = o[key].get<bool>();
    };
    flag("addDropTable", request.options.add_drop_table);
    flag("completeInserts", request.options.complete_inserts);
    flag("lockTables", request.options.lock_tables);
    flag("disableForeignKeyChecks", request.options.disable_foreign_key_checks);
    if (o.contains("encoding") && o["encoding"].is_string())
      request.options.encoding = o["encoding"].get<std::string>();
  }
  iconv_encoding(request.options.encoding);  // refuses an unknown encoding before a job exists
  connection_spec(request.connection);
  return request;
}

std::string dump_filename(const DumpRequest& request) {
  std::string base = request.table.empty() ? (request.database.empty() ? "main" : request.database) : request.table;
  // A SQLite database may be named by its file's path: the file name is enough.
  if (const auto slash = base.find_last_of("/\\"); slash != std::string::npos && slash + 1 < base.size())
    base = base.substr(slash + 1);
  return base + "_dump_" + (request.with_data ? "full" : "structure") + ".sql";
}

void finish_dump(Job& job, const DumpRequest& request, SpoolWriter& out, std::int64_t processed, std::int64_t rows_done,
                 std::int64_t errors, std::int64_t warnings);

void run_dump(Job& job, SessionCache& sessions, const DumpRequest& request) {
  const DumpOptions& options = request.options;
  job.set_message("Connecting...");
  auto session = sessions.acquire(request.connection, request.database);
  // Every statement of a dump is written here in the engine's own SQL.
  session->sql_source = SqlSource::Service;
  // The engine's own writer writes the statements; the statements for an intent (snapshot, foreign-key
  // checks, literals) come from its dialect.
  const EngineEntry& engine = engine_entry(session->engine());
  if (!engine.dump) throw Unsupported("SQL dumps of " + engine.label + " databases are not available yet");
  const SqlDialect& dialect = dialect_of(*session);
  SpoolWriter out(options.encoding);
  std::int64_t errors = 0;
  auto report_error = [&](const std::string& what, const std::exception& e) {
    ++errors;
    job.set_counter("errorsCount", errors);
    if (errors <= kDumpProblemsShown) job.log("[ERR] " + what + ": " + e.what());
    out.write("-- Error: " + what + "\n\n");
  };
  std::int64_t warnings = 0;
  auto warn = [&](const std::string& what) {
    ++warnings;
    job.set_counter("warningsCount", warnings);
    if (warnings <= kDumpProblemsShown) job.log("[WARN] " + what);
    out.write("-- Warning: " + what + "\n\n");
  };
  // One snapshot for the whole dump: rows committed by others meanwhile are not half in it.
  if (options.lock_tables) {
    for (const auto& statement : dialect.begin_snapshot()) session->execute(statement);
    job.log("[SQL] Reading from one consistent snapshot");
  }
  dumping::DumpContext dump{job, *session, out, request, dialect, report_error, warn};
  const dumping::DumpCounts counts = engine.dump().write(dump);
  if (options.lock_tables) session->execute("ROLLBACK");
  finish_dump(job, request, out, counts.processed, counts.rows, errors, warnings);
}

void finish_dump(Job& job, const DumpRequest& request, SpoolWriter& out, std::int64_t processed, std::int64_t rows_done,
                 std::int64_t errors, std::int64_t warnings) {
  const DumpOptions& options = request.options;
  auto file = out.finish();
  if (out.unconvertible() > 0)
    job.log("[ERR] " + std::to_string(out.unconvertible()) + " characters have no form in " + options.encoding +
            " and were written as '?'");
  if (errors > kDumpProblemsShown)
    job.log("[ERR] " + std::to_string(errors - kDumpProblemsShown) + " more errors not shown");
  if (warnings > kDumpProblemsShown)
    job.log("[WARN] " + std::to_string(warnings - kDumpProblemsShown) + " more warnings not shown");
  job.set_counter("errorsCount", errors);
  job.set_counter("warningsCount", warnings);
  if (errors > 0) {
    job.log("[ERR] Dump finished with " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
            ": the file lacks the objects named above");
    job.set_message("Dump finished with errors");
  } else if (warnings > 0) {
    job.log("[WARN] Dump completed with " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
            ": the file lacks the objects named above");
    job.set_message("Dump completed with warnings");
  } else {
    job.log("[SQL] Dump finished: " + std::to_string(processed) + " objects, " + std::to_string(rows_done) + " rows, " +
            std::to_string(out.bytes_written()) + " bytes");
    job.set_message("Dump completed");
  }
  job.complete(JobFile{dump_filename(request), "application/sql", "", file});
}

}  // namespace zorva
