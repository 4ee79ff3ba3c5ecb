#pragma once
// Running an SQL script file against one database as a background job.
#include "common/json.h"
#include "jobs/job_registry.h"

#include <string>

namespace zorva {

class SqlSession;
using Session = SqlSession;
class SessionCache;

struct ExecuteSqlOptions {
  bool continue_on_error = true;
  bool run_multiple_queries = true;
  bool set_autocommit_zero = true;  // the whole run is one transaction, committed at the end
  std::string encoding = "utf-8";   // informational: the text arrives decoded
};

struct ExecuteSqlRequest {
  Json connection;
  std::string database;
  std::string sql;
  ExecuteSqlOptions options;
};

// Reads and checks the body of POST /jobs/execute-sql; an empty or blank script is refused here.
ExecuteSqlRequest parse_execute_sql_request(const Json& body);

void run_execute_sql(Job& job, SessionCache& sessions, const ExecuteSqlRequest& request);

// The statement loop on an open session, shared with the import of .sql files. Returns the number of
// statements that failed; throws (after logging) when a failure ends the run.
std::int64_t run_sql_script(Job& job, Session& session, const std::string& script, const ExecuteSqlOptions& options);

}  // namespace zorva
