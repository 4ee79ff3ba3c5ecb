// Server monitor and health advisor on PostgreSQL, in the shapes the MySQL-family tabs read:
// pg_stat_activity rows as the process list, status figures computed from the statistics views,
// pg_terminate_backend for a kill, dead tuples as fragmentation, pg_stat_user_indexes for unused
// indexes, login roles without a password as risky accounts and pg_settings for the variables.
#include "db/dialect.h"
#include "db/monitor.h"
#include "sql/statement_cursor.h"

#include <stdexcept>

namespace zorva::monitor {
namespace {

Json first_value(Session& session, const std::string& sql) {
  Json rows = rows_of(session, sql);
  if (rows.empty() || rows[0].empty()) return Json();
  return rows[0].begin().value();
}

bool is_true(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    return text == "t" || text == "true" || text == "1";
  }
  return false;
}

// Client sessions; another role's session shows no backend type to a role without pg_read_all_stats,
// but still its role.
const char* const kClientSessions =
    "(backend_type = 'client backend' OR (backend_type IS NULL AND usesysid IS NOT NULL))";

// A statement that has run longer than this many seconds counts as slow (the tab marks rows above 10 s).
const char* const kSlowSeconds = "10";

// Memory settings are given in bytes (pg_settings counts them in units of `unit`, e.g. 8kB pages).
const char* const kSettings =
    "SELECT name AS \"Variable_name\", "
    "CASE WHEN unit IN ('B', 'kB', 'MB', '8kB', '16MB') AND setting ~ '^-?[0-9]+$' THEN "
    "(setting::numeric * CASE unit WHEN 'B' THEN 1 WHEN 'kB' THEN 1024 WHEN '8kB' THEN 8192 WHEN 'MB' THEN 1048576 "
    "WHEN '16MB' THEN 16777216 END)::text "
    "ELSE setting || COALESCE(' ' || unit, '') END AS \"Value\" "
    "FROM pg_settings WHERE name IN ('shared_buffers', 'effective_cache_size', 'work_mem', 'maintenance_work_mem', "
    "'max_connections', 'max_wal_size', 'wal_buffers', 'checkpoint_completion_target', 'random_page_cost', "
    "'autovacuum', 'track_counts', 'log_min_duration_statement', 'statement_timeout', "
    "'idle_in_transaction_session_timeout') "
    "ORDER BY name";

}  // namespace

Json pg_server_state(Session& session) {
  // Client sessions only (background workers are not sessions a user can act on). The time is the
  // time in the current state; the statement shows only while it runs, as a MySQL-family server's
  // process list does.
  Json processes = rows_of(
      session,
      "SELECT pid AS id, COALESCE(usename, '') AS \"user\", "
      "COALESCE(host(client_addr) || ':' || client_port, 'local') AS host, datname AS db, "
      "CASE WHEN state IN ('active', 'fastpath function call') THEN 'Query' WHEN state IS NOT NULL THEN 'Sleep' "
      "WHEN query = '<insufficient privilege>' THEN '' ELSE 'Connect' END "
      "AS command, "
      "COALESCE(EXTRACT(EPOCH FROM now() - COALESCE(state_change, backend_start))::bigint, 0) AS time, "
      "COALESCE(CASE WHEN wait_event IS NOT NULL AND state = 'active' THEN state || ' (' || wait_event || ')' ELSE "
      "state END, "
      "'') AS state, "
      "CASE WHEN state IN ('active', 'fastpath function call') OR state IS NULL THEN query END AS info "
      "FROM pg_stat_activity WHERE " +
          std::string(kClientSessions) + " ORDER BY pid");
  for (Json& p : processes) {
    if (p["info"].is_string() && p["info"].get<std::string>() == "<insufficient privilege>") p["info"] = Json();
  }
  Json counts = rows_of(
      session,
      std::string("SELECT EXTRACT(EPOCH FROM now() - pg_postmaster_start_time())::bigint AS \"Uptime\", "
                  "(SELECT COUNT(*) FROM pg_stat_activity WHERE ") +
          kClientSessions +
          ") AS \"Threads_connected\", "
          "(SELECT COUNT(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND state = 'active') "
          "AS \"Threads_running\", "
          "(SELECT COALESCE(SUM(xact_commit + xact_rollback), 0)::bigint FROM pg_stat_database) AS \"Questions\", "
          "(SELECT COUNT(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND state = 'active' "
          "AND now() - query_start > interval '" +
          kSlowSeconds + " seconds') AS \"Slow_queries\"");
  Json status = Json::object();
  if (!counts.empty()) {
    for (auto it = counts[0].begin(); it != counts[0].end(); ++it) {
      status[it.key()] = it.value().is_string() ? it.value() : Json(it.value().dump());
    }
  }
  Json reply = {
      {"success", true}, {"processes", processes}, {"status", status}, {"version", "PostgreSQL " + session.version()}};
  // Without pg_read_all_stats (or superuser) other roles' sessions are listed without their statements.
  const Json may_read = first_value(session,
                                    "SELECT rolsuper OR pg_has_role(current_user, 'pg_read_all_stats', 'MEMBER') "
                                    "FROM pg_roles WHERE rolname = current_user");
  if (!is_true(may_read)) {
    reply["note"] =
        "Other roles' sessions are listed without their statements: this role is neither a superuser nor a member of "
        "pg_read_all_stats.";
  }
  return reply;
}

void pg_kill(Session& session, std::int64_t process_id) {
  const Json done = first_value(session, "SELECT pg_terminate_backend(" + std::to_string(process_id) + ")");
  if (!is_true(done)) {
    throw std::runtime_error("Process #" + std::to_string(process_id) +
                             " is not a session of this server (it may have ended already)");
  }
}

Json pg_scan(Session& session) {
  Json report;
  // Dead tuples are the space PostgreSQL keeps inside a table until VACUUM: a table is listed when a
  // tenth or more of its rows are dead and their estimated share of the table is more than one page.
  report["fragmentation"] =
      rows_of(session,
              "SELECT schemaname AS \"TABLE_SCHEMA\", relname AS \"TABLE_NAME\", size AS \"DATA_LENGTH\", "
              "(size * n_dead_tup / (n_live_tup + n_dead_tup))::bigint AS \"DATA_FREE\" "
              "FROM (SELECT schemaname, relname, n_live_tup, n_dead_tup, pg_table_size(relid) AS size FROM "
              "pg_stat_user_tables) t "
              "WHERE n_dead_tup > 0 AND n_dead_tup * 10 >= n_live_tup + n_dead_tup "
              "AND size * n_dead_tup / (n_live_tup + n_dead_tup) > current_setting('block_size')::bigint "
              "ORDER BY 4 DESC, 1, 2 LIMIT 200");
  // Plain indexes never scanned since the statistics were reset; unique and primary keys guard data.
  try {
    report["missingIndexes"] =
        rows_of(session,
                "SELECT s.schemaname AS object_schema, s.relname AS object_name, s.indexrelname AS index_name "
                "FROM pg_stat_user_indexes s JOIN pg_index i ON i.indexrelid = s.indexrelid "
                "WHERE s.idx_scan = 0 AND NOT i.indisunique AND NOT i.indisprimary ORDER BY 1, 2, 3");
  } catch (const std::exception& e) {
    report["missingIndexes"] = Json::array({note_row(std::string("Index use could not be read: ") + e.what())});
  }
  // Roles that may log in and have no password: reading passwords needs a superuser.
  try {
    report["security"] = rows_of(session,
                                 "SELECT rolname AS \"user\", '%' AS host FROM pg_authid "
                                 "WHERE rolcanlogin AND rolpassword IS NULL ORDER BY rolname");
  } catch (const std::exception& e) {
    report["security"] = Json::array({note_row(std::string("Login roles could not be checked: ") + e.what() +
                                               " (reading role passwords in pg_authid needs a superuser)")});
  }
  report["variables"] = rows_of(session, kSettings);
  return report;
}

void pg_optimize(Session& session, const std::string& schema, const std::string& table) {
  // VACUUM FULL rewrites the table without its dead rows; ANALYZE refreshes the estimates the scan reads.
  session.execute("VACUUM FULL ANALYZE " + postgres_dialect().qualified(schema, table));
}

extern const EngineMonitor kPgMonitor{pg_server_state, pg_kill, pg_scan, pg_optimize};

}  // namespace zorva::monitor
