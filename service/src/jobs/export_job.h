#pragma once
// Export of a whole table (or some of its columns) to xlsx, csv, txt or json, as a background job.
#include "common/json.h"
#include "jobs/job_registry.h"

#include <string>
#include <vector>

namespace zorva {

class SessionCache;

struct ExportRequest {
  Json connection;
  std::string database;
  std::string table;
  std::string format;                // xlsx, csv, txt, json
  std::vector<std::string> columns;  // empty: every column
};

// Reads and checks the body of POST /jobs/export; throws BadRequest on bad input.
ExportRequest parse_export_request(const Json& body);

// The job's work: reads the table page by page and produces the file as the job's result.
void run_export(Job& job, SessionCache& sessions, const ExportRequest& request);

// POST /data/export: the given rows (`format`, `rows`, `columns`) as a file, in the reply as Base64.
Json export_rows(const Json& body);

// Name, content type and extension of an export file.
std::string export_content_type(const std::string& format);

}  // namespace zorva
