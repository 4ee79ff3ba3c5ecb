// Background jobs: start an export, follow any job, pause, resume and stop it.
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/engine.h"
#include "jobs/dump_job.h"
#include "jobs/execute_sql_job.h"
#include "jobs/export_job.h"
#include "jobs/import_job.h"
#include "jobs/job_registry.h"

#include <chrono>

namespace zorva {

namespace {

std::shared_ptr<Job> job_named(ServiceContext& context, const PathParams& params) {
  auto job = context.jobs->find(params.at("id"));
  if (!job) throw not_found("Job not found: " + params.at("id"));
  return job;
}

}  // namespace

void register_job_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/jobs/export", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        ExportRequest request = parse_export_request(body);
        auto sessions = context.sessions;
        auto job =
            context.jobs->start("export", [sessions, request](Job& job) { run_export(job, *sessions, request); });
        return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
      });
  router.add_json(
      "POST", "/jobs/dump-sql", BodyRule::Required,
      [&context](const Json& body, const PathParams&, const HttpRequest&) {
        DumpRequest request = parse_dump_request(body);
        auto sessions = context.sessions;
        auto job = context.jobs->start("dump", [&context, sessions, request](Job& job) {
          // The outcome goes to the audit trail: the connection's name only, never its profile.
          AuditEvent event{.category = "BACKUP",
                           .action = "SQL DUMP",
                           .target = dump_filename(request),
                           .database = request.database,
                           .connection = connection_label(request.connection)};
          const auto started = std::chrono::steady_clock::now();
          auto finish = [&](const std::string& status, const std::string& details) {
            event.status = status;
            event.details = details;
            event.duration_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            record_audit(context, event);
          };
          try {
            run_dump(job, *sessions, request);
          } catch (const JobStopped&) {
            finish("FAILED", "Stopped by the user");
            throw;
          } catch (const std::exception& e) {
            finish("FAILED", e.what());
            throw;
          }
          const auto errors = job.counter("errorsCount");
          finish(errors > 0 ? "FAILED" : "SUCCESS",
                 errors > 0 ? std::to_string(errors) + " objects could not be dumped"
                            : std::string(request.with_data ? "Structure and data" : "Structure only"));
        });
        return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
      });
  router.add_json("POST", "/jobs/execute-sql", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    ExecuteSqlRequest request = parse_execute_sql_request(body);
                    auto sessions = context.sessions;
                    auto job = context.jobs->start(
                        "execute-sql", [sessions, request](Job& job) { run_execute_sql(job, *sessions, request); });
                    return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
                  });
  router.add_json(
      "POST", "/jobs/import", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        ImportRequest request = parse_import_request(body);
        auto sessions = context.sessions;
        auto job = context.jobs->start(
            "import", [sessions, request = std::move(request)](Job& job) { run_import(job, *sessions, request); });
        return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
      });
  router.add_json("POST", "/data/export", BodyRule::Required,
                  [](const Json& body, const PathParams&, const HttpRequest&) {
                    return JsonReply{200, export_rows(body)};
                  });
  router.add_json("GET", "/jobs/{id}", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    return JsonReply{200, {{"success", true}, {"job", job_named(context, params)->snapshot()}}};
                  });
  router.add_json("POST", "/jobs/{id}/pause", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    job_named(context, params)->pause();
                    return JsonReply{200, {{"success", true}}};
                  });
  router.add_json("POST", "/jobs/{id}/resume", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    job_named(context, params)->resume();
                    return JsonReply{200, {{"success", true}}};
                  });
  router.add_json("POST", "/jobs/{id}/stop", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    job_named(context, params)->request_stop();
                    return JsonReply{200, {{"success", true}}};
                  });
}

}  // namespace zorva
