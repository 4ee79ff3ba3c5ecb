// GET /cron/jobs, /cron/history; POST /cron/save, /cron/delete, /cron/run.
#include "api/routes.h"
#include "audit/audit_log.h"
#include "cron/backup_scheduler.h"

namespace zorva {

void register_cron_routes(Router& router, ServiceContext& context) {
  if (!context.backups) return;  // the calls stay "not available"
  auto backups = context.backups;
  // Every run, manual or scheduled, goes to the audit trail with its outcome.
  backups->set_run_listener([&context](const Json& schedule, const Json& entry) {
    const bool ok = entry.value("status", "") == "success";
    std::string details = ok ? "File " + entry.value("outputTarget", std::string()) + " (" +
                                   std::to_string(entry.value("fileSize", std::int64_t{0})) + " bytes)"
                             : entry.value("error", std::string());
    record_audit(context,
                 {.category = "BACKUP",
                  .action = entry.value("trigger", "") == "manual" ? "RUN BACKUP SCHEDULE" : "SCHEDULED BACKUP",
                  .target = text_field(schedule, "name"),
                  .database = text_field(schedule, "database"),
                  .connection = text_field(schedule, "connectionName"),
                  .status = ok ? "SUCCESS" : "FAILED",
                  .duration_ms = entry.value("durationMs", 0.0),
                  .details = details});
  });
  if (context.connections) {
    ConnectionStore* connections = context.connections.get();
    backups->set_connection_check([connections](const std::string& id) { return connections->contains(id); });
  }

  router.add_json("GET", "/cron/jobs", BodyRule::Ignored,
                  [backups](const Json&, const PathParams&, const HttpRequest&) {
                    return JsonReply{200, {{"success", true}, {"jobs", backups->jobs()}}};
                  });
  router.add_json("GET", "/cron/history", BodyRule::Ignored,
                  [backups](const Json&, const PathParams&, const HttpRequest&) {
                    return JsonReply{200, {{"success", true}, {"history", backups->history()}}};
                  });
  router.add_json("POST", "/cron/save", BodyRule::Required,
                  [backups, &context](const Json& body, const PathParams&, const HttpRequest&) {
                    const bool update = !text_field(body, "id").empty();
                    Json job = backups->save(body);
                    record_audit(context, {.category = "BACKUP",
                                           .action = update ? "UPDATE BACKUP SCHEDULE" : "CREATE BACKUP SCHEDULE",
                                           .target = text_field(job, "name"),
                                           .database = text_field(job, "database"),
                                           .connection = text_field(job, "connectionName"),
                                           .details = text_field(job, "cronExpression") +
                                                      (job.value("enabled", false) ? " (enabled)" : " (disabled)")});
                    return JsonReply{200, {{"success", true}, {"id", job["id"]}, {"job", job}}};
                  });
  router.add_json("POST", "/cron/delete", BodyRule::Required,
                  [backups, &context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string id = required_text_field(body, "id");
                    if (!backups->remove(id)) throw not_found("Backup schedule not found: " + id);
                    record_audit(context, {.category = "BACKUP", .action = "DELETE BACKUP SCHEDULE", .target = id});
                    return JsonReply{200, {{"success", true}}};
                  });
  router.add_json(
      "POST", "/cron/run", BodyRule::Required, [backups](const Json& body, const PathParams&, const HttpRequest&) {
        Json entry = backups->run_now(required_text_field(body, "id"));
        if (entry.value("status", "") == "success") return JsonReply{200, {{"success", true}, {"record", entry}}};
        return JsonReply{
            200,
            {{"success", false}, {"error", entry.value("error", std::string("Backup failed"))}, {"record", entry}}};
      });
}

}  // namespace zorva
