#pragma once
// Server monitor and health advisor: what each engine answers for the process list, killing a
// session, the health scan and per-table optimize. Reply shapes are the ones the monitor and advisor
// tabs read (see routes.cpp).
#include "common/json.h"
#include "db/engine.h"

#include <cstdint>
#include <string>

namespace zorva::monitor {

// A process id as listed (a number, or text holding one) → a positive integer; anything else is
// refused with a bad request, so the id never reaches SQL as text.
std::int64_t parse_process_id(const Json& value);

// MariaDB / MySQL.
Json mysql_server_state(Session& session);  // {success, processes, status, version[, note]}
void mysql_kill(Session& session, std::int64_t process_id);
Json mysql_scan(Session& session);  // {fragmentation, missingIndexes, security, variables}
void mysql_optimize(Session& session, const std::string& schema, const std::string& table);

// PostgreSQL, mapped onto the same shapes.
Json pg_server_state(Session& session);
void pg_kill(Session& session, std::int64_t process_id);
Json pg_scan(Session& session);
void pg_optimize(Session& session, const std::string& schema, const std::string& table);

// SQLite: the advisor only (a file has no server sessions).
Json sqlite_scan(Session& session);
void sqlite_optimize(Session& session, const std::string& schema, const std::string& table);

// What the monitor and the advisor run on one engine (its registry entry points at it); a null
// member is a tool the engine has not.
struct EngineMonitor {
  Json (*server_state)(Session& session) = nullptr;  // the process list and status
  void (*kill)(Session& session, std::int64_t process_id) = nullptr;
  Json (*scan)(Session& session) = nullptr;  // the health advisor's findings
  void (*optimize)(Session& session, const std::string& schema, const std::string& table) = nullptr;
};
extern const EngineMonitor kMysqlMonitor;
extern const EngineMonitor kPgMonitor;
extern const EngineMonitor kSqliteMonitor;  // no server sessions: the advisor only

// A note row of a finding list: shown as a message, never counted as a finding.
inline Json note_row(const std::string& text) { return Json{{"error", text}}; }

}  // namespace zorva::monitor
