// Server monitor and health advisor on MariaDB / MySQL: the server's own process list, status and
// variables, information_schema for free space, index usage from Performance Schema (or MariaDB's
// user statistics) and the account table for risky accounts.
#include "db/dialect.h"
#include "db/monitor.h"
#include "sql/statement_cursor.h"

#include <algorithm>
#include <cctype>

namespace zorva::monitor {
namespace {

const char* const kSystemSchemas = "('mysql', 'information_schema', 'performance_schema', 'sys')";

std::string first_text(Session& session, const std::string& sql) {
  Json rows = rows_of(session, sql);
  if (rows.empty() || rows[0].empty()) return "";
  const Json& value = rows[0].begin().value();
  if (value.is_null()) return "";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

bool setting_on(Session& session, const std::string& variable) {
  std::string value;
  try {
    value = first_text(session, "SELECT @@GLOBAL." + variable);
  } catch (const std::exception&) {
    return false;  // the variable does not exist on this server
  }
  return value == "1" || value == "ON" || value == "on";
}

Json text_or_empty(const Json& value) { return value.is_null() ? Json("") : value; }

Json unused_indexes(Session& session) {
  // Unique and primary keys guard data; only plain indexes are candidates for dropping.
  if (setting_on(session, "performance_schema")) {
    return rows_of(
        session,
        std::string("SELECT u.OBJECT_SCHEMA AS object_schema, u.OBJECT_NAME AS object_name, u.INDEX_NAME AS index_name "
                    "FROM performance_schema.table_io_waits_summary_by_index_usage u "
                    "JOIN information_schema.STATISTICS s ON s.TABLE_SCHEMA = u.OBJECT_SCHEMA "
                    "AND s.TABLE_NAME = u.OBJECT_NAME AND s.INDEX_NAME = u.INDEX_NAME AND s.SEQ_IN_INDEX = 1 "
                    "WHERE u.INDEX_NAME IS NOT NULL AND u.COUNT_STAR = 0 AND s.NON_UNIQUE = 1 "
                    "AND u.OBJECT_SCHEMA NOT IN ") +
            kSystemSchemas + " ORDER BY u.OBJECT_SCHEMA, u.OBJECT_NAME, u.INDEX_NAME");
  }
  if (setting_on(session, "userstat")) {
    Json rows = rows_of(
        session,
        std::string(
            "SELECT s.TABLE_SCHEMA AS object_schema, s.TABLE_NAME AS object_name, s.INDEX_NAME AS index_name "
            "FROM information_schema.STATISTICS s LEFT JOIN information_schema.INDEX_STATISTICS i "
            "ON i.TABLE_SCHEMA = s.TABLE_SCHEMA AND i.TABLE_NAME = s.TABLE_NAME AND i.INDEX_NAME = s.INDEX_NAME "
            "WHERE s.SEQ_IN_INDEX = 1 AND s.NON_UNIQUE = 1 AND i.INDEX_NAME IS NULL "
            "AND s.TABLE_SCHEMA NOT IN ") +
            kSystemSchemas + " ORDER BY s.TABLE_SCHEMA, s.TABLE_NAME, s.INDEX_NAME");
    rows.push_back(
        note_row("Index use comes from user statistics (userstat = ON): it counts only since they were switched on."));
    return rows;
  }
  return Json::array({note_row(
      "Performance Schema is off on this server (performance_schema = OFF, the MariaDB default), so index use is not "
      "recorded. Turn it on in the server configuration (or set userstat = ON on MariaDB) to find unused indexes.")});
}

Json risky_accounts(Session& session) {
  // Accounts that log in without a password, or from any host. Locked accounts and roles cannot log in.
  try {
    return rows_of(session,
                   "SELECT User AS user, Host AS host FROM mysql.global_priv "
                   "WHERE Host <> '' AND COALESCE(JSON_VALUE(Priv, '$.account_locked'), 'false') NOT IN ('true', '1') "
                   "AND COALESCE(JSON_VALUE(Priv, '$.is_role'), 'false') NOT IN ('true', '1') "
                   "AND (Host = '%' OR (COALESCE(JSON_VALUE(Priv, '$.authentication_string'), '') = '' "
                   "AND COALESCE(JSON_VALUE(Priv, '$.plugin'), 'mysql_native_password') IN ('mysql_native_password', "
                   "'mysql_old_password'))) "
                   "ORDER BY User, Host");
  } catch (const std::exception& first) {
    const std::string message = first.what();
    if (message.find("doesn't exist") == std::string::npos) {
      return Json::array({note_row("Accounts could not be checked: " + message +
                                   " (reading mysql.global_priv needs the SELECT privilege on the mysql database)")});
    }
  }
  // MySQL keeps accounts in mysql.user.
  try {
    return rows_of(session,
                   "SELECT User AS user, Host AS host FROM mysql.user WHERE account_locked <> 'Y' "
                   "AND (Host = '%' OR authentication_string = '') ORDER BY User, Host");
  } catch (const std::exception& e) {
    return Json::array({note_row(std::string("Accounts could not be checked: ") + e.what() +
                                 " (reading mysql.user needs the SELECT privilege on the mysql database)")});
  }
}

}  // namespace

Json mysql_server_state(Session& session) {
  Json processes = Json::array();
  for (const Json& row : rows_of(session, "SHOW FULL PROCESSLIST")) {
    processes.push_back(Json{{"id", row.value("Id", Json())},
                             {"user", text_or_empty(row.value("User", Json()))},
                             {"host", text_or_empty(row.value("Host", Json()))},
                             {"db", row.value("db", Json())},
                             {"command", text_or_empty(row.value("Command", Json()))},
                             {"time", row.value("Time", Json(0))},
                             {"state", row.value("State", Json())},
                             {"info", row.value("Info", Json())}});
  }
  Json status = Json::object();
  for (const Json& row : rows_of(session, "SHOW GLOBAL STATUS")) {
    status[text_or_empty(row.value("Variable_name", Json())).get<std::string>()] = row.value("Value", Json(""));
  }
  Json reply = {{"success", true}, {"processes", processes}, {"status", status}, {"version", session.version()}};
  const std::string process_grants = first_text(
      session,
      "SELECT COUNT(*) FROM information_schema.USER_PRIVILEGES WHERE PRIVILEGE_TYPE IN ('PROCESS', 'SUPER') AND "
      "GRANTEE = "
      "CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')");
  if (process_grants == "0") {
    reply["note"] = "Only this account's own sessions are listed: it lacks the PROCESS privilege.";
  }
  return reply;
}

void mysql_kill(Session& session, std::int64_t process_id) {
  session.execute("KILL CONNECTION " + std::to_string(process_id));
}

Json mysql_scan(Session& session) {
  Json report;
  // Tables with at least a tenth of their data size free inside their files.
  report["fragmentation"] = rows_of(
      session, std::string("SELECT TABLE_SCHEMA, TABLE_NAME, DATA_LENGTH, DATA_FREE FROM information_schema.TABLES "
                           "WHERE TABLE_TYPE = 'BASE TABLE' AND DATA_FREE > 0 AND DATA_FREE * 10 >= DATA_LENGTH "
                           "AND TABLE_SCHEMA NOT IN ") +
                   kSystemSchemas + " ORDER BY DATA_FREE DESC, TABLE_SCHEMA, TABLE_NAME LIMIT 200");
  try {
    report["missingIndexes"] = unused_indexes(session);
  } catch (const std::exception& e) {
    report["missingIndexes"] = Json::array({note_row(std::string("Index use could not be read: ") + e.what())});
  }
  report["security"] = risky_accounts(session);
  report["variables"] = rows_of(
      session,
      "SHOW GLOBAL VARIABLES WHERE Variable_name IN ('innodb_buffer_pool_size', 'innodb_log_file_size', "
      "'max_connections', "
      "'thread_cache_size', 'query_cache_size', 'query_cache_type', 'table_open_cache', 'tmp_table_size', "
      "'max_heap_table_size', 'innodb_file_per_table', 'performance_schema', 'slow_query_log', 'long_query_time')");
  return report;
}

void mysql_optimize(Session& session, const std::string& schema, const std::string& table) {
  StatementResult result = session.execute("OPTIMIZE TABLE " + mysql_dialect().qualified(schema, table));
  // The server reports failures as rows (Msg_type "Error", or a status "Operation failed"), not as a
  // failed statement.
  std::string error;
  for (const Json& row : result.rows) {
    std::string type = text_or_empty(row.value("Msg_type", Json(""))).get<std::string>();
    const std::string text = text_or_empty(row.value("Msg_text", Json(""))).get<std::string>();
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type == "error" && error.empty()) error = text;
    if (type == "status" && text == "Operation failed" && error.empty()) error = "Optimize failed";
  }
  if (!error.empty()) throw std::runtime_error(error);
}

extern const EngineMonitor kMysqlMonitor{mysql_server_state, mysql_kill, mysql_scan, mysql_optimize};

}  // namespace zorva::monitor
