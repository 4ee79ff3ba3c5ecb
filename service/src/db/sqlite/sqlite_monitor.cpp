// Health advisor on a SQLite file: unused space per table (dbstat), free pages and key pragmas.
// A file has no index usage counters and no accounts: those lists carry a note row.
#include "db/monitor.h"

namespace zorva::monitor {
namespace {

Json pragma_value(Session& session, const std::string& name) {
  Json rows = session.execute("PRAGMA " + name).rows;
  if (rows.empty() || rows[0].empty()) return Json("");
  return rows[0].begin().value();
}

}  // namespace

Json sqlite_scan(Session& session) {
  Json report;
  // A table is listed when a tenth or more of its pages' bytes are unused and that is more than one page
  // (free pages of the file show in freelist_count; VACUUM gives back both).
  try {
    report["fragmentation"] =
        session
            .execute(
                "SELECT 'main' AS TABLE_SCHEMA, name AS TABLE_NAME, SUM(pgsize) AS DATA_LENGTH, SUM(unused) AS "
                "DATA_FREE "
                "FROM dbstat WHERE name IN (SELECT name FROM sqlite_master WHERE type = 'table') GROUP BY name "
                "HAVING SUM(unused) * 10 >= SUM(pgsize) AND SUM(unused) > (SELECT page_size FROM pragma_page_size) "
                "ORDER BY DATA_FREE DESC, name")
            .rows;
  } catch (const std::exception&) {
    report["fragmentation"] = Json::array();  // SQLite built without the dbstat table
  }
  report["missingIndexes"] =
      Json::array({note_row("SQLite does not record how often an index is used, so unused indexes cannot be found.")});
  report["security"] =
      Json::array({note_row("A SQLite file has no user accounts: access follows the file's permissions.")});
  Json variables = Json::array();
  for (const char* name : {"page_size", "page_count", "freelist_count", "auto_vacuum", "journal_mode", "synchronous",
                           "foreign_keys", "cache_size"}) {
    variables.push_back(Json{{"Variable_name", name}, {"Value", pragma_value(session, name)}});
  }
  report["variables"] = variables;
  return report;
}

void sqlite_optimize(Session& session, const std::string& schema, const std::string& table) {
  if (schema != "main") throw BadRequest("A SQLite file has only the schema 'main'");
  // The name is looked up as a MySQL-form text value (the form every statement here is read in), never
  // as SQL: VACUUM rebuilds the whole file.
  std::string literal = "'";
  for (char c : table) literal += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
  literal += "'";
  Json exists =
      session.execute("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name = " + literal).rows;
  if (exists.empty() || exists[0].value("n", Json(0)) == Json(0)) throw NotFound("Table not found: " + table);
  session.execute("VACUUM");
}

extern const EngineMonitor kSqliteMonitor{nullptr, nullptr, sqlite_scan, sqlite_optimize};

}  // namespace zorva::monitor
