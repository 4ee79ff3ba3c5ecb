#pragma once
// What an engine's SQL dump writer is given and what it gives back. The dump job (dump_job.cpp) opens
// the session, holds the snapshot, counts errors and finishes the file; the writer the engine's registry
// entry names writes the statements. Each SQL engine's folder implements one (db/<engine>/*_dump.cpp):
// most build on ObjectListDump, the walk over a list of tables, views, routines and triggers.
#include "db/dialect.h"
#include "db/engine.h"
#include "jobs/dump_job.h"
#include "jobs/spool.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace zorva::dumping {

// A cell as text: a string as it is, NULL as "", anything else as its JSON.
inline std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

inline std::string column(const Json& row, const std::string& name) {
  return row.contains(name) ? text_of(row.at(name)) : "";
}

// A catalog's yes: true, a non-zero number, or the text "t", "true" or "1".
inline bool truthy(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  const std::string t = text_of(value);
  return t == "t" || t == "true" || t == "1";
}

// What a dump wrote: tables and views, and rows.
struct DumpCounts {
  std::int64_t processed = 0;
  std::int64_t rows = 0;
};

// Called with what failed (a table, "indexes") and why; the dump goes on without it.
using DumpErrorReport = std::function<void(const std::string&, const std::exception&)>;
// Called with an object the file does not carry (and why); the job then ends with warnings.
using DumpWarning = std::function<void(const std::string&)>;

struct DumpContext {
  Job& job;
  Session& session;
  SpoolWriter& out;
  const DumpRequest& request;
  const SqlDialect& dialect;
  DumpErrorReport report;
  DumpWarning warn;
};

// The file's first lines: who wrote it, what `scope` ("Database", "Schema") it holds, and whether rows.
void write_header(DumpContext& dump, const std::string& scope, const std::string& name);

class DumpWriter {
 public:
  virtual ~DumpWriter() = default;
  // Writes the request's objects into `dump.out`, reporting what fails through `dump.report` and going on;
  // throws only for what ends the whole dump (a table that does not exist, a stopped job).
  virtual DumpCounts write(DumpContext& dump) const = 0;
};

struct DumpObject {
  std::string type;  // table, view, index, function, procedure, event, trigger
  std::string name;
  std::string ddl;  // the CREATE text when the listing already has it
};

// The dump of an engine whose objects each come with one CREATE statement: tables (structure, then rows
// as INSERTs), then indexes, routines, views and triggers, names quoted by the dialect, between the dialect's
// script preamble and foreign-key switches. The engine lists the objects and reads their statements.
class ObjectListDump : public DumpWriter {
 public:
  DumpCounts write(DumpContext& dump) const final;

 protected:
  // The request's objects in any order (a single table's request: that table and what belongs to it).
  virtual std::vector<DumpObject> list_objects(Session& session, const DumpRequest& request) const = 0;
  // The CREATE statement of `object`, without its closing ';'.
  virtual std::string create_statement(Session& session, const DumpRequest& request,
                                       const DumpObject& object) const = 0;
  // A table as COUNT(*) names it.
  virtual std::string table_source(const DumpContext& dump, const std::string& table) const;
  // Writes an index, routine, event or trigger whose CREATE statement is `ddl` (`name` quoted).
  virtual void write_other(DumpContext& dump, const DumpObject& object, const std::string& name,
                           const std::string& ddl) const;
};

}  // namespace zorva::dumping
