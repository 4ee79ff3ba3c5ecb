#include "jobs/import_job.h"

#include "common/base64.h"
#include "db/engine.h"
#include "jobs/execute_sql_job.h"
#include "jobs/import_readers.h"
#include "sql/literals.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace zorva {

namespace {

using sql::quote_ident;

// Rows per INSERT statement, and a byte size at which one is closed early.
constexpr std::size_t kBatchRows = 500;
constexpr std::size_t kBatchBytes = 512 * 1024;

std::string plural(std::int64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

importing::ReadLimits read_limits(Job& job, const ImportRequest& request) {
  importing::ReadLimits limits;
  limits.max_bytes = import_value_budget(request.content.size());
  limits.check = [&job] { job.checkpoint(); };
  return limits;
}

bool delimited(const ImportRequest& request) { return request.format == "csv" || request.format == "txt"; }
char separator_of(const ImportRequest& request) { return request.format == "txt" ? '\t' : ','; }

importing::Sheet read_sheet(Job& job, const ImportRequest& request) {
  const importing::ReadLimits limits = read_limits(job, request);
  if (request.format == "xlsx") return importing::read_xlsx(request.content, limits);
  const std::string text = importing::as_utf8(request.content);
  return importing::read_json(text, limits);
}

void import_sql(Job& job, Session& session, const ImportRequest& request) {
  const std::string text = importing::as_utf8(request.content);
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) throw std::runtime_error("The SQL file is empty");
  ExecuteSqlOptions options;
  options.continue_on_error = false;  // an import either lands whole or not at all
  const std::int64_t errors = run_sql_script(job, session, text, options);
  job.set_message(errors ? "Import finished with errors" : "Import completed");
}

}  // namespace

std::size_t import_value_budget(std::size_t file_bytes) {
  // The largest file the import call takes: its body limit (ZORVA_MAX_BODY_BYTES, 512 MiB unless set)
  // holds the file as Base64, three bytes in four.
  std::size_t body_limit = 512ull * 1024 * 1024;
  if (const char* set = std::getenv("ZORVA_MAX_BODY_BYTES"); set && *set) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(set, &end, 10);
    if (end && *end == '\0' && value > 0) body_limit = static_cast<std::size_t>(value);
  }
  const std::size_t largest_file = body_limit / 4 * 3;
  // A text file's values are never larger than the file; a packed one (xlsx) may be larger, up to 64
  // times its size, at least 64 MiB, and never more than the largest text file the call would take.
  const std::size_t expanded =
      std::max<std::size_t>(64ull * 1024 * 1024, file_bytes > SIZE_MAX / 64 ? SIZE_MAX : file_bytes * 64);
  return std::min(expanded, std::max<std::size_t>(largest_file, 1));
}

ImportRequest parse_import_request(const Json& body) {
  ImportRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  request.table = text_field(body, "table");
  request.format = text_field(body, "format", "csv");
  std::transform(request.format.begin(), request.format.end(), request.format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (request.format == "xls") request.format = "xlsx";
  request.is_sql_file = bool_field(body, "isSqlFile", false);
  request.create_new_table = bool_field(body, "createNewTable", false);
  if (request.is_sql_file) request.format = "sql";
  if (request.connection.empty()) throw BadRequest("connection is required");
  static const std::vector<std::string> formats = {"sql", "xlsx", "csv", "txt", "json"};
  if (std::find(formats.begin(), formats.end(), request.format) == formats.end())
    throw BadRequest("Unsupported import format: " + request.format + " (use xlsx, csv, txt, json or sql)");
  // The file's text is read where it lies in the body (it may be hundreds of MB), not copied first.
  const auto field = body.find("contentBase64");
  if (field == body.end() || field->is_null() || (field->is_string() && field->get_ref<const std::string&>().empty()))
    throw BadRequest("The file is empty");
  if (!field->is_string()) throw BadRequest("contentBase64 must be text");
  auto decoded = decode_base64(field->get_ref<const std::string&>());
  if (!decoded) throw BadRequest("contentBase64 is not valid Base64");
  request.content = std::move(*decoded);
  if (request.content.empty()) throw BadRequest("The file is empty");
  if (request.format != "sql") {
    auto trimmed = request.table;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    request.table = trimmed;
    if (request.table.empty())
      throw BadRequest(request.create_new_table ? "Please enter a name for the new table"
                                                : "Please select a target table");
    if (request.table.size() > 64) throw BadRequest("The table name is longer than 64 characters");
  }
  connection_spec(request.connection);
  return request;
}

void run_import(Job& job, SessionCache& sessions, const ImportRequest& request) {
  job.set_message("Reading the file...");
  job.log("[IMP] Import of a " + request.format + " file (" +
          plural(static_cast<std::int64_t>(request.content.size()), "byte") + ")" +
          (request.format == "sql" ? "" : " into " + request.table));

  if (request.format == "sql") {
    job.set_message("Connecting...");
    auto session = sessions.acquire(request.connection, request.database);
    import_sql(job, *session, request);
    job.complete(std::nullopt);
    return;
  }

  // csv and txt are read twice and never held: once to check the whole file and guess the column types,
  // once more to insert it batch by batch. json and xlsx are read into rows first.
  importing::Sheet sheet;
  std::string converted;
  std::string_view text;
  std::optional<importing::ColumnInference> inference;
  std::int64_t total = 0;
  const importing::ReadLimits limits = read_limits(job, request);
  try {
    if (delimited(request)) {
      text = importing::utf8_view(request.content, converted);
      sheet = importing::scan_delimited(
          text, separator_of(request), limits,
          [&](std::vector<importing::Cell>& row) {
            if (inference) inference->add(row);
            ++total;
          },
          false,
          [&](const std::vector<std::string>& headers) {
            if (request.create_new_table) inference.emplace(headers);
          });
    } else {
      sheet = read_sheet(job, request);
      total = static_cast<std::int64_t>(sheet.rows.size());
    }
  } catch (const importing::ImportError& e) {
    job.log(std::string("[ERR] ") + e.what());
    throw std::runtime_error(e.what());
  }
  for (const auto& note : sheet.notes) job.log("[IMP] " + note);
  job.log("[IMP] " + plural(total, "row") + " and " +
          plural(static_cast<std::int64_t>(sheet.headers.size()), "column") + " read from the file");
  job.set_table(request.table);
  job.set_rows(0, total);
  job.set_counter("processed", 0);
  job.set_counter("errorsCount", 0);

  job.set_message("Connecting...");
  auto session = sessions.acquire(request.connection, request.database);
  const std::string engine = session->engine();
  const SqlDialect& dialect = dialect_of(*session);
  const std::string table = quote_ident(request.table);

  bool created = false;
  if (request.create_new_table) {
    if (!inference) {
      inference.emplace(sheet.headers);
      for (const auto& row : sheet.rows) inference->add(row);
    }
    const auto guesses = inference->guesses();
    std::string ddl = "CREATE TABLE " + table + " (";
    for (size_t i = 0; i < sheet.headers.size(); ++i)
      ddl += (i ? ", " : "") + quote_ident(sheet.headers[i]) + " " + importing::column_type(guesses[i], engine);
    const auto key = inference->key();
    if (key) ddl += ", PRIMARY KEY (" + quote_ident(sheet.headers[*key]) + ")";
    ddl += ")";
    try {
      session->execute(ddl);
    } catch (const std::exception& e) {
      job.log(std::string("[ERR] The table cannot be created: ") + e.what());
      throw std::runtime_error(std::string("The table cannot be created: ") + e.what());
    }
    created = true;
    job.log("[IMP] Created table " + table + (key ? " with the primary key " + quote_ident(sheet.headers[*key]) : ""));
  }

  std::string head = "INSERT INTO " + table + " (";
  for (size_t i = 0; i < sheet.headers.size(); ++i) head += (i ? ", " : "") + quote_ident(sheet.headers[i]);
  head += ") VALUES ";

  auto undo = [&](const std::string& why) {
    try {
      session->execute("ROLLBACK");
      if (!dialect.end_batch().empty()) session->execute(dialect.end_batch());
    } catch (...) {
    }
    if (created) {
      try {
        session->execute("DROP TABLE " + table);
        job.log("[IMP] " + why + ": rolled back, no row was imported and the new table was removed");
        return;
      } catch (...) {
      }
    }
    job.log("[IMP] " + why + ": rolled back, no row was imported");
  };

  session->execute(dialect.begin_batch());
  std::int64_t done = 0;
  try {
    std::string statement;
    std::int64_t batch_first = 0, batch_rows = 0;
    auto flush = [&] {
      if (batch_rows == 0) return;
      try {
        session->execute(statement);
      } catch (const std::exception& e) {
        const std::string where = batch_rows == 1 ? "Row " + std::to_string(batch_first + 1)
                                                  : "Rows " + std::to_string(batch_first + 1) + "-" +
                                                        std::to_string(batch_first + batch_rows);
        job.set_counter("errorsCount", 1);
        job.log("[ERR] " + where + ": " + e.what());
        throw std::runtime_error(where + ": " + e.what());
      }
      done += batch_rows;
      job.set_rows(done, total);
      job.set_counter("processed", done);
      job.set_percent(total ? 99.0 * static_cast<double>(done) / static_cast<double>(total) : 99.0);
      statement.clear();
      batch_rows = 0;
    };
    std::int64_t next = 0;
    auto add = [&](const std::vector<importing::Cell>& row) {
      if (batch_rows == 0) {
        job.checkpoint();
        statement = head;
        batch_first = next;
      } else {
        statement += ", ";
      }
      statement += '(';
      for (size_t c = 0; c < sheet.headers.size(); ++c) {
        if (c) statement += ", ";
        if (c >= row.size() || !row[c]) {
          statement += "NULL";
        } else {
          dialect.append_text_literal(statement, *row[c]);
        }
      }
      statement += ')';
      ++batch_rows;
      ++next;
      if (batch_rows >= static_cast<std::int64_t>(kBatchRows) || statement.size() >= kBatchBytes) flush();
    };
    if (delimited(request)) {
      // The second reading of a file the first one accepted whole.
      importing::scan_delimited(text, separator_of(request), limits,
                                [&](std::vector<importing::Cell>& row) { add(row); });
    } else {
      for (const auto& row : sheet.rows) add(row);
    }
    flush();
    job.set_message("Committing...");
    session->execute("COMMIT");
    if (!dialect.end_batch().empty()) session->execute(dialect.end_batch());
  } catch (const JobStopped&) {
    undo("Stopped");
    throw;
  } catch (const std::exception&) {
    undo("Failed");
    throw;
  }
  job.log("[IMP] Imported " + plural(done, "row") + " into " + table);
  job.set_message("Import completed");
  job.complete(std::nullopt);
}

}  // namespace zorva
