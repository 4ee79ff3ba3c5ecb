#pragma once
// What every call handler may use: settings, stores and database sessions.
#include "store/connection_store.h"
#include "store/saved_query_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace zorva {

class SessionCache;
class JobRegistry;
class AuditLog;
class BackupScheduler;

struct ServiceConfig {
  int port = 39808;
  std::filesystem::path data_dir;
  // The most a /query result carries: a larger one is cut there and says so.
  std::int64_t query_row_limit = 200'000;
  std::size_t query_byte_limit = 256ull * 1024 * 1024;
};

struct ServiceContext {
  ServiceConfig config;
  std::unique_ptr<ConnectionStore> connections;
  std::unique_ptr<SavedQueryStore> saved_queries;
  std::shared_ptr<SessionCache> sessions;
  std::shared_ptr<JobRegistry> jobs;
  std::shared_ptr<AuditLog> audit;           // null in runs without an audit trail
  std::shared_ptr<BackupScheduler> backups;  // null in runs without scheduled backups
};

}  // namespace zorva
