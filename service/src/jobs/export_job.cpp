#include "jobs/export_job.h"

#include "common/base64.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "jobs/spool.h"
#include "jobs/spooled_rows.h"
#include "jobs/table_writers.h"
#include "sql/literals.h"
#include "sql/statement_cursor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace zorva {

namespace {

exporting::Cell to_cell(const Json& value) {
  if (value.is_null()) return {std::nullopt, false};
  if (value.is_number()) return {value.dump(), true};
  if (value.is_boolean()) return {value.get<bool>() ? "1" : "0", true};
  if (value.is_string()) return {value.get<std::string>(), false};
  return {dump_json(value), false};
}

// Collects the rows in the chosen format.
class Output {
 public:
  Output(const std::string& format, const std::string& table, const std::vector<std::string>& headers)
      : format_(format), headers_(headers) {
    if (format == "xlsx")
      xlsx_.emplace([this](const char* d, std::size_t n) { xlsx_bytes_.append(d, n); }, table, headers);
    else if (format == "csv")
      csv_.emplace(headers);
    else if (format == "txt") {
      for (std::size_t i = 0; i < headers.size(); ++i) text_ += (i ? "\t" : "") + tsv_field(headers[i]);
      text_ += "\n";
    } else {
      json_ = Json::array();
    }
  }

  void add(const Json& row) {
    exporting::Row cells;
    cells.reserve(headers_.size());
    for (const auto& h : headers_) cells.push_back(to_cell(row.contains(h) ? row.at(h) : Json()));
    if (xlsx_)
      xlsx_->add_row(cells);
    else if (csv_)
      csv_->add_row(cells);
    else if (format_ == "txt") {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) text_ += '\t';
        if (cells[i].text) text_ += tsv_field(*cells[i].text);
      }
      text_ += "\n";
    } else {
      Json object = Json::object();
      for (const auto& h : headers_) object[h] = row.contains(h) ? row.at(h) : Json();
      json_.push_back(std::move(object));
    }
  }

  std::string finish() {
    if (xlsx_) {
      xlsx_->finish();
      return std::move(xlsx_bytes_);
    }
    if (csv_) return csv_->text();
    if (format_ == "txt") return text_;
    return dump_json(json_);
  }

 private:
  std::string format_;
  std::vector<std::string> headers_;
  std::string xlsx_bytes_;
  std::optional<exporting::XlsxWriter> xlsx_;
  std::optional<exporting::CsvWriter> csv_;
  std::string text_;
  Json json_;
};

std::int64_t count_rows(Session& session, const std::string& source) {
  StatementResult count = session.execute("SELECT COUNT(*) AS cnt FROM " + source);
  if (count.rows.empty()) return 0;
  const Json& v = count.rows[0].begin().value();
  return v.is_number() ? v.get<std::int64_t>() : std::stoll(v.get<std::string>());
}

// Rows the server writes as CSV, handed to the export's writer. The row count the progress is measured
// against is read on a session of its own while the server copies, so that it does not hold the copy up.
class ServerCsv : public CsvRowSink {
 public:
  ServerCsv(Job& job, SessionCache& sessions, const ExportRequest& request, std::string source, StreamedExport& writer)
      : job_(job), sessions_(sessions), request_(request), source_(std::move(source)), writer_(writer) {}
  ~ServerCsv() override {
    if (counter_.joinable()) counter_.join();
  }

  void starting() override {
    job_.set_message("Reading rows...");
    counter_ = std::thread([this] {
      try {
        auto session = sessions_.acquire(request_.connection, request_.database);
        session->sql_source = SqlSource::Service;
        const std::int64_t total = count_rows(*session, source_);
        counted_ = total;
        writer_.set_total(total);
      } catch (const std::exception&) {
        // Without a count the progress shows rows only; the copy reports any failure of its own.
      }
    });
  }
  void columns(const std::vector<std::string>& names) override { writer_.columns(names); }
  void csv_row(std::string_view fields) override { writer_.csv_row(fields); }
  void waiting() override { writer_.waiting(); }
  // The count, once it is in (0 when it could not be read).
  std::int64_t counted() {
    if (counter_.joinable()) counter_.join();
    return counted_;
  }

 private:
  Job& job_;
  SessionCache& sessions_;
  const ExportRequest& request_;
  std::string source_;
  StreamedExport& writer_;
  std::thread counter_;
  std::atomic<std::int64_t> counted_{0};
};

// Whether a csv export may take the rows as the server writes them (ZORVA_EXPORT_SERVER_CSV=0 keeps
// the service's own writer, to compare the two).
bool server_csv_allowed() {
  const char* set = std::getenv("ZORVA_EXPORT_SERVER_CSV");
  return !set || std::string_view(set) != "0";
}

}  // namespace

std::string export_content_type(const std::string& format) {
  if (format == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (format == "csv") return "text/csv";
  if (format == "txt") return "text/plain";
  return "application/json";
}

ExportRequest parse_export_request(const Json& body) {
  ExportRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  request.table = text_field(body, "table");
  request.format = text_field(body, "format", "xlsx");
  std::transform(request.format.begin(), request.format.end(), request.format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (request.connection.empty()) throw BadRequest("connection is required");
  if (request.table.empty()) throw BadRequest("table is required");
  static const std::vector<std::string> formats = {"xlsx", "csv", "txt", "json"};
  if (std::find(formats.begin(), formats.end(), request.format) == formats.end())
    throw BadRequest("Unsupported export format: " + request.format + " (use xlsx, csv, txt or json)");
  if (body.contains("columns") && body["columns"].is_array()) {
    for (const auto& c : body["columns"]) {
      if (!c.is_string()) throw BadRequest("columns must be a list of column names");
      request.columns.push_back(c.get<std::string>());
    }
  }
  // Fails early, before a job exists, for an unknown engine type.
  connection_spec(request.connection);
  return request;
}

Json export_rows(const Json& body) {
  std::string format = text_field(body, "format", "xlsx");
  std::transform(format.begin(), format.end(), format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::vector<std::string> formats = {"xlsx", "csv", "txt", "json"};
  if (std::find(formats.begin(), formats.end(), format) == formats.end())
    throw BadRequest("Unsupported export format: " + format + " (use xlsx, csv, txt or json)");
  if (!body.contains("rows") || !body["rows"].is_array()) throw BadRequest("rows must be a list of row objects");
  const Json& rows = body["rows"];
  std::vector<std::string> headers;
  if (body.contains("columns") && body["columns"].is_array()) {
    for (const auto& c : body["columns"]) {
      if (!c.is_string()) throw BadRequest("columns must be a list of column names");
      headers.push_back(c.get<std::string>());
    }
  }
  if (headers.empty() && !rows.empty() && rows[0].is_object())
    for (auto it = rows[0].begin(); it != rows[0].end(); ++it) headers.push_back(it.key());
  Output output(format, "Export", headers);
  for (const auto& row : rows) {
    if (!row.is_object()) throw BadRequest("rows must be a list of row objects");
    output.add(row);
  }
  return Json{{"success", true},
              {"filename", "data_export." + format},
              {"contentType", export_content_type(format)},
              {"base64", base64_encode(output.finish())}};
}

void run_export(Job& job, SessionCache& sessions, const ExportRequest& request) {
  job.set_table(request.table);
  job.set_message("Connecting...");
  job.log("Export of " + request.table + " to " + request.format);
  auto session = sessions.acquire(request.connection, request.database);
  session->sql_source = SqlSource::Service;
  const std::string source = dialect_of(*session).qualified(request.database, request.table);

  // Rows stream from the engine into a temporary file: the table never sits in memory.
  SpoolWriter out;
  StreamedExport writer(job, out, request.format, 0, request.table);
  std::int64_t total = 0;
  bool copied = false;
  if (request.format == "csv" && server_csv_allowed()) {
    ServerCsv copy(job, sessions, request, source, writer);
    copied = session->copy_table_csv(request.database, request.table, request.columns, copy);
    if (copied) {
      total = copy.counted();
      job.log("Rows written as CSV by the server");
    }
  }
  if (!copied) {
    total = count_rows(*session, source);
    writer.set_total(total);
    job.set_rows(0, total);
    job.set_message("Reading rows...");
    session->stream_table(request.database, request.table, writer, request.columns);
  }
  writer.finish();
  job.set_rows(writer.rows(), std::max(total, writer.rows()));
  job.log("Exported " + std::to_string(writer.rows()) + " rows");
  job.set_message("Export completed");
  job.complete(
      JobFile{request.table + "_export." + request.format, export_content_type(request.format), "", out.finish()});
}

}  // namespace zorva
