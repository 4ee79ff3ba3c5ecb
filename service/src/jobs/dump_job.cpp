#include "jobs/dump_job.h"

#include "db/dialect.h"
#include "db/engine.h"
#include "jobs/dump_parts.h"
#include "jobs/spool.h"
#include "jobs/table_data.h"
#include "sql/lexer.h"
#include "sql/literals.h"
#include "sql/statement_cursor.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace zorva {

namespace {

using dumping::column;
using dumping::text_of;
using sql::quote_ident;

constexpr int kErrorLinesShown = 20;

struct DumpObject {
  std::string type;  // table, view, index, trigger
  std::string name;
  std::string ddl;  // SQLite: the stored CREATE text
};

// SHOW CREATE VIEW names its definer; replaying that needs privileges the user may not have, and the
// view works the same with the replaying user as definer.
std::string without_definer(std::string ddl) {
  const auto at = ddl.find(" DEFINER=");
  if (at == std::string::npos) return ddl;
  size_t end = at + 9;
  for (int part = 0; part < 2; ++part) {
    if (end < ddl.size() && ddl[end] == '`') {
      end = ddl.find('`', end + 1);
      while (end != std::string::npos && end + 1 < ddl.size() && ddl[end + 1] == '`') end = ddl.find('`', end + 2);
      if (end == std::string::npos) return ddl;
      ++end;
    } else {
      while (end < ddl.size() && ddl[end] != '@' && ddl[end] != ' ') ++end;
    }
    if (part == 0 && end < ddl.size() && ddl[end] == '@') ++end;
  }
  ddl.erase(at, end - at);
  return ddl;
}

std::int64_t count_rows(Session& session, const std::string& database, const std::string& table, bool mysql) {
  const std::string source = (mysql && !database.empty() ? quote_ident(database) + "." : "") + quote_ident(table);
  StatementResult r = session.execute("SELECT COUNT(*) AS n FROM " + source);
  if (r.rows.empty()) return 0;
  const Json& v = r.rows[0].begin().value();
  return v.is_number() ? v.get<std::int64_t>() : std::stoll(text_of(v));
}

std::vector<DumpObject> list_objects(Session& session, const DumpRequest& request, bool mysql) {
  std::vector<DumpObject> objects;
  if (mysql) {
    if (request.database.empty()) throw BadRequest("database is required for a MariaDB/MySQL dump");
    StatementResult r = session.execute("SHOW FULL TABLES FROM " + quote_ident(request.database));
    for (const auto& row : r.rows) {
      auto it = row.begin();
      const std::string name = text_of(it.value());
      ++it;
      const std::string kind = it != row.end() ? text_of(it.value()) : "BASE TABLE";
      if (!request.table.empty() && name != request.table) continue;
      objects.push_back({kind == "VIEW" ? "view" : "table", name, ""});
    }
    const std::string db = sql::text_literal(request.database, true);
    auto add_named = [&](const std::string& statement, const char* name_column, const char* type,
                         const char* table_column = nullptr) {
      try {
        StatementResult listed = session.execute(statement);
        for (const auto& row : listed.rows) {
          if (!request.table.empty() && (!table_column || column(row, table_column) != request.table)) continue;
          objects.push_back({type, column(row, name_column), ""});
        }
      } catch (const std::exception&) {
        // Not readable with this user's rights (events, say): the dump goes on without them.
      }
    };
    if (request.table.empty()) {
      add_named("SHOW FUNCTION STATUS WHERE Db = " + db, "Name", "function");
      add_named("SHOW PROCEDURE STATUS WHERE Db = " + db, "Name", "procedure");
      add_named("SHOW EVENTS FROM " + quote_ident(request.database), "Name", "event");
    }
    add_named("SHOW TRIGGERS FROM " + quote_ident(request.database), "Trigger", "trigger", "Table");
  } else {
    StatementResult r = session.execute(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
        "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, name");
    for (const auto& row : r.rows) {
      const std::string type = column(row, "type");
      const std::string name = column(row, "name");
      if (!request.table.empty() && column(row, "tbl_name") != request.table) continue;
      objects.push_back({type, name, column(row, "sql")});
    }
  }
  // Tables first (their rows go in before triggers exist), then indexes, views and triggers.
  std::stable_sort(objects.begin(), objects.end(), [](const DumpObject& a, const DumpObject& b) {
    auto rank = [](const std::string& t) {
      return t == "table"                          ? 0
             : t == "index"                        ? 1
             : t == "function" || t == "procedure" ? 2
             : t == "view"                         ? 3
             : t == "trigger"                      ? 4
                                                   : 5;
    };
    return rank(a.type) < rank(b.type);
  });
  if (!request.table.empty() &&
      std::none_of(objects.begin(), objects.end(), [&](const DumpObject& o) { return o.name == request.table; }))
    throw NotFound("Table '" + request.table + "' doesn't exist");
  return objects;
}

std::string create_statement(Session& session, const DumpRequest& request, const DumpObject& object, bool mysql) {
  if (!mysql) return object.ddl;
  const std::string name = quote_ident(request.database) + "." + quote_ident(object.name);
  if (object.type == "view") {
    StatementResult r = session.execute("SHOW CREATE VIEW " + name);
    if (r.rows.empty()) throw std::runtime_error("SHOW CREATE VIEW gave nothing");
    return without_definer(column(r.rows[0], "Create View"));
  }
  if (object.type != "table") {
    // Routines, triggers and events: their definition without the definer.
    const std::string keyword = sql::upper(object.type);
    StatementResult r = session.execute("SHOW CREATE " + keyword + " " + name);
    if (r.rows.empty()) throw std::runtime_error("SHOW CREATE " + keyword + " gave nothing");
    const std::string key = object.type == "trigger"     ? "SQL Original Statement"
                            : object.type == "function"  ? "Create Function"
                            : object.type == "procedure" ? "Create Procedure"
                                                         : "Create Event";
    const std::string ddl = column(r.rows[0], key);
    if (ddl.empty()) throw std::runtime_error("the definition is not readable with this user's rights");
    return without_definer(ddl);
  }
  StatementResult r = session.execute("SHOW CREATE TABLE " + name);
  if (r.rows.empty()) throw std::runtime_error("SHOW CREATE TABLE gave nothing");
  return column(r.rows[0], "Create Table");
}
}  // namespace

DumpRequest parse_dump_request(const Json& body) {
  DumpRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  request.table = text_field(body, "table");
  if (request.connection.empty()) throw BadRequest("connection is required");
  if (body.contains("withData") && body["withData"].is_boolean()) request.with_data = body["withData"].get<bool>();
  if (body.contains("options") && body["options"].is_object()) {
    const Json& o = body["options"];
    auto flag = [&](const char* key, bool& target) {
      if (o.contains(key) && o[key].is_boolean()) target = o[key].get<bool>();
    };
    flag("addDropTable", request.options.add_drop_table);
    flag("completeInserts", request.options.complete_inserts);
    flag("lockTables", request.options.lock_tables);
    flag("disableForeignKeyChecks", request.options.disable_foreign_key_checks);
    if (o.contains("encoding") && o["encoding"].is_string())
      request.options.encoding = o["encoding"].get<std::string>();
  }
  iconv_encoding(request.options.encoding);  // refuses an unknown encoding before a job exists
  connection_spec(request.connection);
  return request;
}

std::string dump_filename(const DumpRequest& request) {
  std::string base = request.table.empty() ? (request.database.empty() ? "main" : request.database) : request.table;
  // A SQLite database may be named by its file's path: the file name is enough.
  if (const auto slash = base.find_last_of("/\\"); slash != std::string::npos && slash + 1 < base.size())
    base = base.substr(slash + 1);
  return base + "_dump_" + (request.with_data ? "full" : "structure") + ".sql";
}

void finish_dump(Job& job, const DumpRequest& request, SpoolWriter& out, std::int64_t processed, std::int64_t rows_done,
                 std::int64_t errors);

void run_dump(Job& job, SessionCache& sessions, const DumpRequest& request) {
  const DumpOptions& options = request.options;
  const std::string label = request.database + (request.table.empty() ? "" : "." + request.table);
  job.set_message("Connecting...");
  auto session = sessions.acquire(request.connection, request.database);
  // A dump is written by the writer of the engine's SQL family: MariaDB/MySQL's, PostgreSQL's, or the
  // plain one SQLite uses; the statements for an intent (snapshot, foreign-key checks, literals) come
  // from the engine's dialect.
  const SqlDialect& dialect = dialect_of(*session);
  const sql::Dialect family = dialect.lexical();
  const bool mysql = family == sql::Dialect::MySQL;
  const bool postgres = family == sql::Dialect::PostgreSQL;
  SpoolWriter out(options.encoding);
  std::int64_t errors = 0;
  auto report_error = [&](const std::string& what, const std::exception& e) {
    ++errors;
    job.set_counter("errorsCount", errors);
    if (errors <= kErrorLinesShown) job.log("[ERR] " + what + ": " + e.what());
    out.write("-- Error: " + what + "\n\n");
  };
  // One snapshot for the whole dump: rows committed by others meanwhile are not half in it.
  if (options.lock_tables) {
    for (const auto& statement : dialect.begin_snapshot()) session->execute(statement);
    job.log("[SQL] Reading from one consistent snapshot");
  }
  if (postgres) {
    out.write("-- ZorvaSQL Studio SQL dump\n-- Schema: " +
              (request.database.empty() ? std::string("(default)") : request.database) +
              "\n-- Content: " + (request.with_data ? "structure and data" : "structure only") + "\n\n");
    const dumping::PgDumpCounts counts = dumping::dump_postgres(job, *session, out, request, report_error);
    if (options.lock_tables) session->execute("ROLLBACK");
    finish_dump(job, request, out, counts.processed, counts.rows, errors);
    return;
  }

  const auto objects = list_objects(*session, request, mysql);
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
      row_counts[o.name] = count_rows(*session, request.database, o.name, mysql);
      total_rows += row_counts[o.name];
    }
  }
  job.set_rows(0, total_rows);

  out.write("-- ZorvaSQL Studio SQL dump\n-- Database: " +
            (request.database.empty() ? std::string("main") : request.database) +
            "\n-- Content: " + (request.with_data ? "structure and data" : "structure only") + "\n\n");
  write_statements(out, dialect.script_preamble());
  if (options.disable_foreign_key_checks) write_statements(out, {dialect.foreign_key_checks(false)});
  out.write("\n");

  std::int64_t processed = 0;
  std::int64_t rows_done = 0;

  for (const auto& object : objects) {
    job.checkpoint();
    job.set_table(object.name);
    const std::string name = quote_ident(object.name);
    try {
      const std::string ddl = create_statement(*session, request, object, mysql);
      if (object.type == "table") {
        job.set_message("Dumping " + object.name);
        out.write("-- Table structure for " + name + "\n");
        if (options.add_drop_table) out.write("DROP TABLE IF EXISTS " + name + ";\n");
        out.write(ddl + ";\n\n");
        if (request.with_data) {
          out.write("-- Data for " + name + "\n");
          InsertWriter writer(job, out, dialect, backtick_name, object.name, options.complete_inserts, rows_done,
                              std::max(total_rows, rows_done));
          session->stream_table(request.database, object.name, writer);
          writer.flush();
          out.write("\n");
          rows_done += writer.rows();
          job.set_rows(rows_done, std::max(total_rows, rows_done));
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
      } else if (mysql) {
        // Bodies hold ';' of their own: the client tools and the execute-SQL job read them between
        // DELIMITER lines.
        const std::string keyword = sql::upper(object.type);
        out.write("-- " + object.type + " " + name + "\n");
        if (options.add_drop_table) out.write("DROP " + keyword + " IF EXISTS " + name + ";\n");
        out.write("DELIMITER ;;\n" + ddl + " ;;\nDELIMITER ;\n\n");
        job.log("[SQL] " + name + ": " + object.type);
      } else {
        // SQLite indexes and triggers: their stored CREATE text.
        out.write(ddl + ";\n\n");
        job.log("[SQL] " + name + ": " + object.type);
      }
    } catch (const JobStopped&) {
      throw;
    } catch (const std::exception& e) {
      report_error(object.type + " " + name, e);
    }
    if (object.type == "table" || object.type == "view") {
      ++processed;
      job.set_counter("processedTables", processed);
    }
    const double table_share =
        table_count > 0 ? static_cast<double>(processed) / static_cast<double>(table_count) : 1.0;
    job.set_percent(99.0 * table_share);
  }

  if (options.disable_foreign_key_checks) write_statements(out, {dialect.foreign_key_checks(true)});
  if (options.lock_tables) session->execute("ROLLBACK");
  finish_dump(job, request, out, processed, rows_done, errors);
}

void finish_dump(Job& job, const DumpRequest& request, SpoolWriter& out, std::int64_t processed, std::int64_t rows_done,
                 std::int64_t errors) {
  const DumpOptions& options = request.options;
  auto file = out.finish();
  if (out.unconvertible() > 0)
    job.log("[ERR] " + std::to_string(out.unconvertible()) + " characters have no form in " + options.encoding +
            " and were written as '?'");
  if (errors > kErrorLinesShown)
    job.log("[ERR] " + std::to_string(errors - kErrorLinesShown) + " more errors not shown");
  job.set_counter("errorsCount", errors);
  if (errors > 0) {
    job.log("[ERR] Dump finished with " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
            ": the file lacks the objects named above");
    job.set_message("Dump finished with errors");
  } else {
    job.log("[SQL] Dump finished: " + std::to_string(processed) + " objects, " + std::to_string(rows_done) + " rows, " +
            std::to_string(out.bytes_written()) + " bytes");
    job.set_message("Dump completed");
  }
  job.complete(JobFile{dump_filename(request), "application/sql", "", file});
}

}  // namespace zorva
