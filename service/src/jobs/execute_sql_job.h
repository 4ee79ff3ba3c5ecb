#pragma once
// Running an SQL script file against one database as a background job.
#include "common/json.h"
#include "jobs/job_registry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zorva {

class SqlSession;
using Session = SqlSession;
class SessionCache;
class SpoolFile;
class OpenedFile;

struct ExecuteSqlOptions {
  bool continue_on_error = true;
  bool run_multiple_queries = true;
  bool set_autocommit_zero = true;  // the whole run is one transaction, committed at the end
  std::string encoding = "utf-8";   // how a file is read; text sent in the call arrives decoded
};

struct ExecuteSqlRequest {
  Json connection;
  std::string database;
  std::string sql;  // the script sent in the call (sqlContent), when no file is named
  // Or the script as a file, opened during the call and read a block at a time as the run goes: an
  // upload the service holds (removed when the job lets go of it), or a file of this machine the host's
  // file picker chose.
  std::shared_ptr<SpoolFile> upload;
  std::shared_ptr<OpenedFile> file;
  ExecuteSqlOptions options;
};

// Reads and checks the body of POST /jobs/execute-sql; an empty or blank script is refused here. The
// script is the `upload` when one is given (the body's uploadId named it), else the body's filePath (an
// absolute path of a regular file), else its sqlContent.
ExecuteSqlRequest parse_execute_sql_request(const Json& body, std::shared_ptr<SpoolFile> upload = nullptr);

void run_execute_sql(Job& job, SessionCache& sessions, const ExecuteSqlRequest& request);

// The statement loop on an open session, shared with the import of .sql files. Returns the number of
// statements that failed; throws (after logging) when a failure ends the run.
std::int64_t run_sql_script(Job& job, Session& session, const std::string& script, const ExecuteSqlOptions& options);

// The same loop over a script file read a block at a time in `options.encoding`: statements are cut as
// the text arrives, so memory holds a block and the statement under way, never the file.
std::int64_t run_sql_file(Job& job, Session& session, const OpenedFile& file, const ExecuteSqlOptions& options);

}  // namespace zorva
