#include "api/routes.h"

namespace zorva {

void register_pending_routes(Router& router) {
  struct Pending {
    const char* method;
    const char* path;
    const char* feature;
  };
  // The whole call table of the front end, grouped by area; built areas have registered already.
  static const Pending table[] = {
      {"GET", "/connections", "Connections"},
      {"POST", "/connections", "Connections"},
      {"POST", "/connections/delete", "Connections"},
      {"POST", "/connections/test", "Connection test"},
      {"POST", "/ssh/test", "SSH"},
      {"POST", "/mongo/test", "MongoDB"},
      {"POST", "/redis/test", "Redis"},
      {"POST", "/connections/restore", "Connection restore"},
      {"POST", "/connections/migrate-navicat", "Connection import"},
      {"POST", "/databases", "Database list"},
      {"POST", "/schema/objects", "Schema reading"},
      {"POST", "/schema/table/structure", "Table structure"},
      {"POST", "/schema/view/ddl", "View DDL"},
      {"POST", "/schema/routine/ddl", "Routine DDL"},
      {"POST", "/schema/full", "Schema reading"},
      {"POST", "/schema/relationships", "Schema reading"},
      {"POST", "/ddl/create-preview", "Table designer"},
      {"POST", "/ddl/alter-preview", "Table designer"},
      {"POST", "/ddl/execute", "Table designer"},
      {"POST", "/schema/diff", "Schema comparison"},
      {"POST", "/schema/sync", "Schema comparison"},
      {"POST", "/query", "Query execution"},
      {"POST", "/profiler/explain", "Explain"},
      {"GET", "/saved-queries", "Saved queries"},
      {"POST", "/saved-queries", "Saved queries"},
      {"DELETE", "/saved-queries/{id}", "Saved queries"},
      {"POST", "/saved-queries/{id}/rename", "Saved queries"},
      {"POST", "/saved-queries/{id}/duplicate", "Saved queries"},
      {"POST", "/jobs/dump-sql", "SQL dump"},
      {"POST", "/jobs/execute-sql", "SQL file execution"},
      {"POST", "/jobs/export", "Data export"},
      {"POST", "/jobs/import", "Data import"},
      {"GET", "/jobs/{id}", "Background jobs"},
      {"POST", "/jobs/{id}/pause", "Background jobs"},
      {"POST", "/jobs/{id}/resume", "Background jobs"},
      {"POST", "/jobs/{id}/stop", "Background jobs"},
      {"POST", "/data/export", "Data export"},
      {"POST", "/data/import", "Data import"},
      {"POST", "/export/stream", "Streaming export"},
      {"POST", "/monitor/server", "Server monitor"},
      {"POST", "/monitor/kill", "Server monitor"},
      {"POST", "/advisor/scan", "Database advisor"},
      {"POST", "/advisor/optimize", "Database advisor"},
      {"POST", "/sftp/list", "SFTP"},
      {"POST", "/sftp/read", "SFTP"},
      {"POST", "/sftp/write", "SFTP"},
      {"POST", "/sftp/mkdir", "SFTP"},
      {"POST", "/sftp/rename", "SFTP"},
      {"POST", "/sftp/delete", "SFTP"},
      {"POST", "/sftp/chmod", "SFTP"},
      {"POST", "/sftp/upload", "SFTP"},
      {"POST", "/sftp/upload-path", "SFTP"},
      {"POST", "/sftp/download-to-path", "SFTP"},
      {"GET", "/sftp/transfer-progress", "SFTP"},
      {"GET", "/sftp/download", "SFTP"},
      {"GET", "/ssh/terminal/ws", "SSH terminal"},
      {"POST", "/http/execute", "HTTP workbench"},
      {"POST", "/mongo/databases", "MongoDB"},
      {"POST", "/mongo/collections", "MongoDB"},
      {"POST", "/mongo/documents", "MongoDB"},
      {"POST", "/mongo/document/save", "MongoDB"},
      {"POST", "/mongo/document/delete", "MongoDB"},
      {"POST", "/mongo/indexes", "MongoDB"},
      {"POST", "/redis/keys", "Redis"},
      {"POST", "/redis/get", "Redis"},
      {"POST", "/redis/set", "Redis"},
      {"POST", "/redis/ttl", "Redis"},
      {"POST", "/redis/delete", "Redis"},
      {"POST", "/redis/flush", "Redis"},
      {"POST", "/redis/info", "Redis"},
      {"GET", "/cron/jobs", "Scheduled backups"},
      {"POST", "/cron/save", "Scheduled backups"},
      {"POST", "/cron/delete", "Scheduled backups"},
      {"POST", "/cron/run", "Scheduled backups"},
      {"GET", "/cron/history", "Scheduled backups"},
      {"GET", "/audit/logs", "Audit trail"},
      {"POST", "/audit/record", "Audit trail"},
      {"GET", "/audit/files", "Audit trail"},
      {"GET", "/audit/folder", "Audit trail"},
      {"POST", "/audit/clear", "Audit trail"},
      {"POST", "/audit/open-folder", "Audit trail"},
      {"GET", "/audit/download", "Audit trail"},
  };
  for (const auto& entry : table) router.add_pending(entry.method, entry.path, entry.feature);
}

void register_all_routes(Router& router, ServiceContext& context) {
  register_connection_routes(router, context);
  register_schema_routes(router, context);
  register_query_routes(router, context);
  register_saved_query_routes(router, context);
  register_navicat_routes(router, context);
  register_job_routes(router, context);
  register_audit_routes(router, context);
  register_redis_routes(router, context);
  register_mongo_routes(router, context);
  register_ddl_routes(router, context);
  register_http_client_routes(router, context);
  register_monitor_routes(router, context);
  register_ssh_routes(router, context);
  register_compare_routes(router, context);
  register_cron_routes(router, context);
  register_pending_routes(router);
}

}  // namespace zorva
