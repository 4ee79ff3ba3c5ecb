#pragma once
// SQL dump of a database or one table as a background job: structure, then rows streamed from the
// engine into a temporary file, written by the engine's own dump writer (jobs/dump_parts.h) in a form
// that the execute-SQL job and the engine's own client read back.
#include "common/json.h"
#include "jobs/job_registry.h"

#include <string>

namespace zorva {

class SessionCache;

struct DumpOptions {
  bool add_drop_table = true;
  bool complete_inserts = true;  // column lists and multi-row INSERTs
  bool lock_tables = true;       // read everything from one consistent snapshot
  bool disable_foreign_key_checks = true;
  std::string encoding = "utf-8";
};

struct DumpRequest {
  Json connection;
  std::string database;
  std::string table;  // empty: the whole database
  bool with_data = true;
  DumpOptions options;
};

// Reads and checks the body of POST /jobs/dump-sql; throws BadRequest on bad input.
DumpRequest parse_dump_request(const Json& body);

// `<db or table>_dump_<full|structure>.sql`
std::string dump_filename(const DumpRequest& request);

void run_dump(Job& job, SessionCache& sessions, const DumpRequest& request);

}  // namespace zorva
