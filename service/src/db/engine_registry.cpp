#include "db/engine_registry.h"

#include "db/engine.h"
#include "monitor/monitor.h"

#include <algorithm>

namespace zorva {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::unique_ptr<Session> open_sqlite(const ConnectionSpec& spec, const std::string&) {
  return open_sqlite_session(spec.file_path);
}

EngineEntry entry(std::string id, std::vector<std::string> aliases, std::string label, EngineKind kind, int port,
                  std::string database) {
  EngineEntry e;
  e.id = std::move(id);
  e.aliases = std::move(aliases);
  e.label = std::move(label);
  e.kind = kind;
  e.default_port = port;
  e.default_database = std::move(database);
  return e;
}

EngineEntry sql_engine(EngineEntry e, const SqlDialect& dialect,
                       std::unique_ptr<SqlSession> (*open)(const ConnectionSpec&, const std::string&),
                       const monitor::EngineMonitor& monitor) {
  e.dialect = &dialect;
  e.open_sql = open;
  e.monitor = &monitor;
  return e;
}

// An engine that has no SQL session here, and why a SQL call on it is refused.
EngineEntry without_sql(EngineEntry e, DbError::Kind kind, std::string why) {
  e.no_sql_kind = kind;
  e.no_sql = std::move(why);
  return e;
}

std::vector<EngineEntry> make_engines() {
  std::vector<EngineEntry> list;
  list.push_back(sql_engine(entry("sqlite", {"sqlite3"}, "SQLite", EngineKind::Sql, 0, "main"), sqlite_dialect(),
                            open_sqlite, monitor::kSqliteMonitor));
  list.push_back(sql_engine(entry("mysql", {"mariadb"}, "MariaDB/MySQL", EngineKind::Sql, 3306, ""), mysql_dialect(),
                            open_mysql_session, monitor::kMysqlMonitor));
  list.push_back(sql_engine(entry("postgres", {"postgresql"}, "PostgreSQL", EngineKind::Sql, 5432, "postgres"),
                            postgres_dialect(), open_postgres_session, monitor::kPgMonitor));
  list.back().database_is_schema = true;
  list.push_back(without_sql(entry("mssql", {}, "SQL Server", EngineKind::Sql, 1433, "master"),
                             DbError::Kind::Unsupported, "SQL Server is not supported by this service build"));
  // The key-value and document engines answer through their own calls (api/redis.cpp, api/mongo.cpp).
  list.push_back(without_sql(entry("redis", {}, "Redis", EngineKind::KeyValue, 6379, "0"), DbError::Kind::Unsupported,
                             "Redis is not available in this service build yet"));
  list.push_back(without_sql(
      entry("mongodb", {"mongo"}, "MongoDB", EngineKind::Document, 27017, "admin"), DbError::Kind::BadRequest,
      "A MongoDB connection does not run SQL: its collections are read through the MongoDB calls"));
  return list;
}

}  // namespace

const std::vector<EngineEntry>& engines() {
  static const std::vector<EngineEntry> list = make_engines();
  return list;
}

const EngineEntry* find_engine(std::string_view type) {
  const std::string name = lowered(type);
  for (const auto& engine : engines())
    if (engine.id == name || std::find(engine.aliases.begin(), engine.aliases.end(), name) != engine.aliases.end())
      return &engine;
  return nullptr;
}

const EngineEntry& engine_entry(std::string_view id) {
  for (const auto& engine : engines())
    if (engine.id == id) return engine;
  throw Unsupported("Unknown engine: " + std::string(id));
}

std::string engine_id(std::string_view type) {
  const EngineEntry* engine = find_engine(type);
  return engine ? engine->id : lowered(type);
}

}  // namespace zorva
