#pragma once
// What the server monitor and the health advisor run on one engine: its process list and status, a
// kill, the health scan and the per-table optimize, in the reply shapes the monitor and advisor tabs
// read (api/monitor.cpp). Each SQL engine's folder implements it (db/<engine>/*_monitor.cpp) and its
// registry entry points at it; a null member is a tool the engine has not.
#include "common/json.h"
#include "db/engine.h"

#include <cstdint>
#include <string>

namespace zorva::monitor {

struct EngineMonitor {
  Json (*server_state)(Session& session) = nullptr;  // {success, processes, status, version[, note]}
  void (*kill)(Session& session, std::int64_t process_id) = nullptr;
  Json (*scan)(Session& session) =
      nullptr;  // the health advisor's {fragmentation, missingIndexes, security, variables}
  void (*optimize)(Session& session, const std::string& schema, const std::string& table) = nullptr;
};

// A note row of a finding list: shown as a message, never counted as a finding.
inline Json note_row(const std::string& text) { return Json{{"error", text}}; }

// The rows a statement of the monitor's reads.
inline Json rows_of(Session& session, const std::string& sql) { return session.execute(sql).rows; }

}  // namespace zorva::monitor
