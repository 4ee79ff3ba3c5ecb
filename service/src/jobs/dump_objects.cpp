// The dump shared by engines whose objects each come with one CREATE statement: the order objects are
// written in, the row totals for the progress figures, rows streamed as INSERTs, and the log.
#include "db/dialect.h"
#include "jobs/dump_parts.h"
#include "jobs/spooled_rows.h"

#include <algorithm>
#include <map>

namespace zorva::dumping {

namespace {

// Tables first (their rows go in before triggers exist), then indexes, routines, views and triggers.
int rank(const std::string& type) {
  return type == "table"                             ? 0
         : type == "index"                           ? 1
         : type == "function" || type == "procedure" ? 2
         : type == "view"                            ? 3
         : type == "trigger"                         ? 4
                                                     : 5;
}

std::int64_t count_rows(Session& session, const std::string& source) {
  StatementResult r = session.execute("SELECT COUNT(*) AS n FROM " + source);
  if (r.rows.empty()) return 0;
  const Json& v = r.rows[0].begin().value();
  return v.is_number() ? v.get<std::int64_t>() : std::stoll(text_of(v));
}

}  // namespace

void write_header(DumpContext& dump, const std::string& scope, const std::string& name) {
  dump.out.write("-- ZorvaSQL Studio SQL dump\n-- " + scope + ": " + name +
                 "\n-- Content: " + (dump.request.with_data ? "structure and data" : "structure only") + "\n\n");
}

std::string ObjectListDump::table_source(const DumpContext& dump, const std::string& table) const {
  return dump.dialect.quote_name(table);
}

void ObjectListDump::write_other(DumpContext& dump, const DumpObject&, const std::string&,
                                 const std::string& ddl) const {
  dump.out.write(ddl + ";\n\n");
}

DumpCounts ObjectListDump::write(DumpContext& dump) const {
  Job& job = dump.job;
  Session& session = dump.session;
  SpoolWriter& out = dump.out;
  const DumpRequest& request = dump.request;
  const DumpOptions& options = request.options;
  const std::string label = request.database + (request.table.empty() ? "" : "." + request.table);

  std::vector<DumpObject> objects = list_objects(session, request);
  std::stable_sort(objects.begin(), objects.end(),
                   [](const DumpObject& a, const DumpObject& b) { return rank(a.type) < rank(b.type); });
  if (!request.table.empty() &&
      std::none_of(objects.begin(), objects.end(), [&](const DumpObject& o) { return o.name == request.table; }))
    throw NotFound("Table '" + request.table + "' doesn't exist");

  std::int64_t table_count = 0;
  for (const auto& o : objects) table_count += o.type == "table" || o.type == "view";
  job.set_counter("tablesCount", table_count);
  job.set_counter("processedTables", 0);
  job.log("[SQL] " + std::to_string(table_count) + (table_count == 1 ? " table" : " tables") + " to dump from " +
          (label.empty() ? "main" : label));

  // Row totals for the progress figures.
  std::map<std::string, std::int64_t> row_counts;
  std::int64_t total_rows = 0;
  if (request.with_data) {
    for (const auto& o : objects) {
      if (o.type != "table") continue;
      job.checkpoint();
      row_counts[o.name] = count_rows(session, table_source(dump, o.name));
      total_rows += row_counts[o.name];
    }
  }
  job.set_rows(0, total_rows);

  write_header(dump, "Database", request.database.empty() ? std::string("main") : request.database);
  write_statements(out, dump.dialect.script_preamble());
  if (options.disable_foreign_key_checks) write_statements(out, {dump.dialect.foreign_key_checks(false)});
  out.write("\n");

  DumpCounts counts;
  for (const auto& object : objects) {
    job.checkpoint();
    job.set_table(object.name);
    const std::string name = dump.dialect.quote_name(object.name);
    try {
      const std::string ddl = create_statement(session, request, object);
      if (object.type == "table") {
        job.set_message("Dumping " + object.name);
        out.write("-- Table structure for " + name + "\n");
        if (options.add_drop_table) out.write("DROP TABLE IF EXISTS " + name + ";\n");
        out.write(ddl + ";\n\n");
        if (request.with_data) {
          out.write("-- Data for " + name + "\n");
          InsertWriter writer(job, out, dump.dialect, object.name, options.complete_inserts, counts.rows,
                              std::max(total_rows, counts.rows));
          session.stream_table(request.database, object.name, writer);
          writer.flush();
          out.write("\n");
          counts.rows += writer.rows();
          job.set_rows(counts.rows, std::max(total_rows, counts.rows));
          job.log("[SQL] " + name + ": structure and " + std::to_string(writer.rows()) +
                  (writer.rows() == 1 ? " row" : " rows"));
        } else {
          job.log("[SQL] " + name + ": structure");
        }
      } else if (object.type == "view") {
        out.write("-- View " + name + "\n");
        if (options.add_drop_table) out.write("DROP VIEW IF EXISTS " + name + ";\n");
        out.write(ddl + ";\n\n");
        job.log("[SQL] " + name + ": view");
      } else {
        write_other(dump, object, name, ddl);
        job.log("[SQL] " + name + ": " + object.type);
      }
    } catch (const JobStopped&) {
      throw;
    } catch (const std::exception& e) {
      dump.report(object.type + " " + name, e);
    }
    if (object.type == "table" || object.type == "view") {
      ++counts.processed;
      job.set_counter("processedTables", counts.processed);
    }
    const double table_share =
        table_count > 0 ? static_cast<double>(counts.processed) / static_cast<double>(table_count) : 1.0;
    job.set_percent(99.0 * table_share);
  }

  if (options.disable_foreign_key_checks) write_statements(out, {dump.dialect.foreign_key_checks(true)});
  return counts;
}

}  // namespace zorva::dumping
