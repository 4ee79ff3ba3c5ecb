#include "jobs/export_job.h"

#include "common/base64.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "jobs/spool.h"
#include "jobs/table_writers.h"
#include "sql/literals.h"
#include "sql/statement_cursor.h"

#include <algorithm>
#include <cctype>

namespace zorva {

namespace {

constexpr std::int64_t kPageRows = 5000;

using sql::quote_ident;

exporting::Cell to_cell(const Json& value) {
  if (value.is_null()) return {std::nullopt, false};
  if (value.is_number()) return {value.dump(), true};
  if (value.is_boolean()) return {value.get<bool>() ? "1" : "0", true};
  if (value.is_string()) return {value.get<std::string>(), false};
  return {dump_json(value), false};
}

std::string tsv_field(const std::string& text) {
  std::string out;
  for (char c : text) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

// Collects the rows in the chosen format.
class Output {
 public:
  Output(const std::string& format, const std::string& table, const std::vector<std::string>& headers)
      : format_(format), headers_(headers) {
    if (format == "xlsx")
      xlsx_.emplace(table, headers);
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
    if (xlsx_) return xlsx_->finish();
    if (csv_) return csv_->text();
    if (format_ == "txt") return text_;
    return dump_json(json_);
  }

 private:
  std::string format_;
  std::vector<std::string> headers_;
  std::optional<exporting::XlsxWriter> xlsx_;
  std::optional<exporting::CsvWriter> csv_;
  std::string text_;
  Json json_;
};

// A JSON number as JSON writes it (engines print infinities and NaN in their own ways).
bool json_number(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  if (t[i] == '0' && i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) return false;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  }
  return i == t.size();
}

std::string hex_text(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// csv, txt and json written row by row, as the engine streams the table, into a temporary file.
class StreamedExport : public RowSink {
 public:
  StreamedExport(Job& job, SpoolWriter& out, const std::string& format, std::int64_t total)
      : job_(job), out_(out), format_(format), total_(total) {}

  void columns(const std::vector<std::string>& names) override {
    names_ = names;
    std::string line;
    if (format_ == "json") {
      out_.write("[");
      for (const auto& n : names) keys_.push_back(dump_json(Json(n)) + ":");
      return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) line += format_ == "csv" ? "," : "\t";
      line += format_ == "csv" ? quoted(names[i]) : tsv_field(names[i]);
    }
    out_.write(line + (format_ == "csv" ? "\r\n" : "\n"));
  }

  void row(const std::vector<RawValue>& values) override {
    if ((rows_ & 1023) == 0) {
      job_.checkpoint();
      job_.set_rows(rows_, std::max(total_, rows_));
      if (total_ > 0) job_.set_percent(95.0 * static_cast<double>(rows_) / static_cast<double>(total_));
    }
    line_.clear();
    if (format_ == "json") {
      line_ += rows_ ? ",{" : "{";
      for (size_t i = 0; i < values.size(); ++i) {
        if (i) line_ += ',';
        line_ += keys_[i];
        const RawValue& v = values[i];
        switch (v.kind) {
          case RawValue::Kind::Null:
            line_ += "null";
            break;
          case RawValue::Kind::Number:
            if (json_number(v.text) || v.text == "true" || v.text == "false")
              line_.append(v.text);
            else
              line_ += dump_json(Json(std::string(v.text)));
            break;
          case RawValue::Kind::Binary:
            line_ += dump_json(Json(hex_text(v.text)));
            break;
          case RawValue::Kind::Text:
            line_ += dump_json(Json(std::string(v.text)));
            break;
        }
      }
      line_ += '}';
    } else {
      const bool csv = format_ == "csv";
      for (size_t i = 0; i < values.size(); ++i) {
        if (i) line_ += csv ? ',' : '\t';
        const RawValue& v = values[i];
        if (v.kind == RawValue::Kind::Null) continue;
        // Booleans as 1 and 0, as the paged export writes them; numbers as the engine's own text.
        const std::string text = v.kind == RawValue::Kind::Binary                        ? hex_text(v.text)
                                 : v.kind == RawValue::Kind::Number && v.text == "true"  ? std::string("1")
                                 : v.kind == RawValue::Kind::Number && v.text == "false" ? std::string("0")
                                                                                         : std::string(v.text);
        line_ += csv ? quoted(text) : tsv_field(text);
      }
      line_ += csv ? "\r\n" : "\n";
    }
    out_.write(line_);
    ++rows_;
  }

  void finish() {
    if (format_ == "json") out_.write("]");
  }

  std::int64_t rows() const { return rows_; }

 private:
  static std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"')
        out += "\"\"";
      else
        out += c;
    }
    return out + '"';
  }

  Job& job_;
  SpoolWriter& out_;
  std::string format_;
  std::int64_t total_;
  std::vector<std::string> names_;
  std::vector<std::string> keys_;
  std::string line_;
  std::int64_t rows_ = 0;
};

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

  std::string source = request.database.empty() ? quote_ident(request.table)
                                                : quote_ident(request.database) + "." + quote_ident(request.table);
  std::string select_list = "*";
  if (!request.columns.empty()) {
    select_list.clear();
    for (const auto& c : request.columns) select_list += (select_list.empty() ? "" : ", ") + quote_ident(c);
  }

  std::int64_t total = 0;
  {
    StatementResult count = session->execute("SELECT COUNT(*) AS cnt FROM " + source);
    if (!count.rows.empty()) {
      const Json& v = count.rows[0].begin().value();
      total = v.is_number() ? v.get<std::int64_t>() : std::stoll(v.get<std::string>());
    }
  }
  job.set_rows(0, total);
  job.set_message("Reading rows...");

  if (request.columns.empty() && request.format != "xlsx") {
    // Rows stream from the engine into a temporary file: the table never sits in memory.
    SpoolWriter out;
    StreamedExport writer(job, out, request.format, total);
    session->stream_table(request.database, request.table, writer);
    writer.finish();
    job.set_rows(writer.rows(), std::max(total, writer.rows()));
    job.log("Exported " + std::to_string(writer.rows()) + " rows");
    job.set_message("Export completed");
    job.complete(
        JobFile{request.table + "_export." + request.format, export_content_type(request.format), "", out.finish()});
    return;
  }

  std::optional<Output> output;
  std::int64_t done = 0;
  for (std::int64_t offset = 0;; offset += kPageRows) {
    job.checkpoint();
    StatementResult page = session->execute("SELECT " + select_list + " FROM " + source + " " +
                                            dialect_of(*session).limit_offset(kPageRows, offset));
    if (!output) {
      std::vector<std::string> headers;
      for (const auto& f : page.fields) headers.push_back(f.name);
      output.emplace(request.format, request.table, headers);
    }
    for (const auto& row : page.rows) output->add(row);
    done += static_cast<std::int64_t>(page.rows.size());
    job.set_rows(done, std::max(total, done));
    job.set_percent(total > 0 ? 95.0 * static_cast<double>(done) / static_cast<double>(total) : 95.0);
    if (static_cast<std::int64_t>(page.rows.size()) < kPageRows) break;
  }
  job.set_message("Writing file...");
  std::string bytes = output->finish();
  job.log("Exported " + std::to_string(done) + " rows");
  job.set_message("Export completed");
  job.complete(
      JobFile{request.table + "_export." + request.format, export_content_type(request.format), std::move(bytes)});
}

}  // namespace zorva
