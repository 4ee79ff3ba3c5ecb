#pragma once
// Import of a file into a new or an existing table as a background job: xlsx, csv, txt (tab-separated)
// and json are read into rows and inserted in batches inside one transaction; sql files run like the
// execute-SQL job.
#include "common/json.h"
#include "jobs/job_registry.h"

#include <cstddef>
#include <memory>
#include <string>

namespace zorva {

class SessionCache;
class SpoolFile;
class OpenedFile;

struct ImportRequest {
  Json connection;
  std::string database;
  std::string table;
  std::string format;   // sql, xlsx, csv, txt, json
  std::string content;  // the file's bytes, when they came in the call
  // Or the file on disk, opened during the call and read from there as the import goes: an upload the
  // service holds (removed when the job lets go of it), or a file of this machine the host names.
  std::shared_ptr<SpoolFile> upload;
  std::shared_ptr<OpenedFile> file;
  bool is_sql_file = false;
  bool create_new_table = false;
};

// Reads and checks the body of POST /jobs/import; throws BadRequest on bad input. The file is the
// `upload` when one is given (the body's uploadId named it), else the body's filePath or its
// contentBase64.
ImportRequest parse_import_request(const Json& body, std::shared_ptr<SpoolFile> upload = nullptr);

void run_import(Job& job, SessionCache& sessions, const ImportRequest& request);

// How many bytes of values (cells and their slots) the readers may produce from a file of this size
// before the import is refused: tied to the largest file the import call accepts.
std::size_t import_value_budget(std::size_t file_bytes);

}  // namespace zorva
