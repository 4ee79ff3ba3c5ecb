#pragma once
// The pieces a SQL dump's writers share (jobs/ only): the text of a result cell and the PostgreSQL
// dump, which writes a schema in PostgreSQL's own syntax where the other engines share one writer.
#include "db/engine.h"
#include "jobs/dump_job.h"
#include "jobs/spool.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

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

struct PgDumpCounts {
  std::int64_t processed = 0;
  std::int64_t rows = 0;
  std::int64_t errors = 0;
};

// Called with what failed (a table, "indexes") and why; the dump goes on without it.
using DumpErrorReport = std::function<void(const std::string&, const std::exception&)>;

// PostgreSQL dump of one schema (the front end's database), in PostgreSQL's own syntax with "…" names
// and no schema prefix, so that it replays into any schema through the execute-SQL job or psql.
// Order: enum types, functions, sequences, tables, data, sequence values, indexes, foreign keys, views,
// triggers (rows go in before foreign keys and triggers exist).
PgDumpCounts dump_postgres(Job& job, Session& session, SpoolWriter& out, const DumpRequest& request,
                           const DumpErrorReport& report);

}  // namespace zorva::dumping
