// The streamed writers of one table's rows (INSERT statements, csv, txt, json); a value is written as
// the engine gave it: numbers as their own text, bytes as hex, NULL as the format's empty form.
#include "jobs/spooled_rows.h"

#include "common/json.h"
#include "db/value.h"
#include "jobs/table_writers.h"
#include "sql/literals.h"

#include <algorithm>
#include <cctype>

namespace zorva {

namespace {

// A multi-row INSERT is closed once it grows past this, well below any server's packet limit.
constexpr std::size_t kInsertBytes = 256 * 1024;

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

// Bytes as "0x" and upper-case hex, as a binary value travels in JSON.
std::string hex_text(std::string_view bytes) { return encode_binary(bytes).get<std::string>(); }

}  // namespace

InsertWriter::InsertWriter(Job& job, SpoolWriter& out, const SqlDialect& dialect, const std::string& table,
                           bool complete, std::int64_t total_before, std::int64_t total, std::string overriding)
    : SpooledRows(job, out),
      dialect_(dialect),
      table_(dialect.quote_name(table)),
      complete_(complete),
      overriding_(std::move(overriding)),
      before_(total_before),
      total_(total) {}

void InsertWriter::columns(const std::vector<std::string>& names) {
  head_ = "INSERT INTO " + table_;
  if (complete_) {
    head_ += " (";
    for (size_t i = 0; i < names.size(); ++i) head_ += (i ? ", " : "") + dialect_.quote_name(names[i]);
    head_ += ")";
  }
  if (!overriding_.empty()) head_ += " " + overriding_;
  head_ += " VALUES ";
}

void InsertWriter::row(const std::vector<RawValue>& values) {
  if (check_due(values)) {
    job_.checkpoint();
    job_.set_rows(before_ + rows_, total_);
  }
  if (statement_.empty())
    statement_ = head_;
  else
    statement_ += ",\n";
  statement_ += '(';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) statement_ += ", ";
    const RawValue& v = values[i];
    switch (v.kind) {
      case RawValue::Kind::Null:
        statement_ += "NULL";
        break;
      case RawValue::Kind::Number:
        statement_.append(v.text);
        break;
      case RawValue::Kind::Binary:
        hex_.clear();
        sql::append_hex_literal(hex_, v.text);  // X'…'
        statement_ += dialect_.binary_literal(hex_.substr(2, hex_.size() - 3));
        break;
      case RawValue::Kind::Text:
        dialect_.append_text_literal(statement_, v.text);
        break;
    }
  }
  statement_ += ')';
  ++rows_;
  if (!complete_ || statement_.size() >= kInsertBytes) flush();
}

void InsertWriter::flush() {
  if (statement_.empty()) return;
  statement_ += ";\n";
  out_.write(statement_);
  statement_.clear();
}

void write_statements(SpoolWriter& out, const std::vector<std::string>& statements) {
  for (const auto& statement : statements)
    if (!statement.empty()) out.write(statement + ";\n");
}

std::string tsv_field(const std::string& text) {
  std::string out;
  for (char c : text) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

StreamedExport::StreamedExport(Job& job, SpoolWriter& out, const std::string& format, std::int64_t total,
                               std::string sheet)
    : SpooledRows(job, out), format_(format), total_(total), sheet_(std::move(sheet)) {}

StreamedExport::~StreamedExport() = default;

void StreamedExport::columns(const std::vector<std::string>& names) {
  names_ = names;
  std::string line;
  if (format_ == "xlsx") {
    xlsx_ = std::make_unique<exporting::XlsxWriter>(
        [this](const char* d, std::size_t n) {
          out_.write({d, n});
        },
        sheet_, names);
    return;
  }
  if (format_ == "json") {
    out_.write("[");
    for (const auto& n : names) keys_.push_back(dump_json(Json(n)) + ":");
    return;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) line += format_ == "csv" ? "," : "\t";
    line += format_ == "csv" ? exporting::csv_quote(names[i]) : tsv_field(names[i]);
  }
  out_.write(line + (format_ == "csv" ? "\r\n" : "\n"));
}

void StreamedExport::progress() {
  job_.checkpoint();
  const std::int64_t total = total_;
  job_.set_rows(rows_, std::max(total, rows_));
  if (total > 0) job_.set_percent(std::min(95.0, 95.0 * static_cast<double>(rows_) / static_cast<double>(total)));
}

void StreamedExport::csv_row(std::string_view fields) {
  pending_bytes_ += fields.size();
  if (check_due()) progress();
  out_.write(fields);
  out_.write("\r\n");
  ++rows_;
}

void StreamedExport::row(const std::vector<RawValue>& values) {
  if (check_due(values)) progress();
  line_.clear();
  if (xlsx_) {
    cells_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const RawValue& v = values[i];
      exporting::Cell& cell = cells_[i];
      cell.numeric = false;
      switch (v.kind) {
        case RawValue::Kind::Null:
          cell.text.reset();
          break;
        case RawValue::Kind::Number:
          // Booleans as 1 and 0; a number the sheet cannot hold as one (NaN, infinities) as text.
          cell.numeric = true;
          if (v.text == "true" || v.text == "false")
            cell.text = v.text == "true" ? "1" : "0";
          else if (json_number(v.text))
            cell.text = std::string(v.text);
          else {
            cell.text = std::string(v.text);
            cell.numeric = false;
          }
          break;
        case RawValue::Kind::Binary:
          cell.text = hex_text(v.text);
          break;
        case RawValue::Kind::Text:
          cell.text = std::string(v.text);
          break;
      }
    }
    xlsx_->add_row(cells_);
    ++rows_;
    return;
  }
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
      line_ += csv ? exporting::csv_quote(text) : tsv_field(text);
    }
    line_ += csv ? "\r\n" : "\n";
  }
  out_.write(line_);
  ++rows_;
}

void StreamedExport::finish() {
  if (format_ == "xlsx" && !xlsx_) columns({});
  if (xlsx_) xlsx_->finish();
  if (format_ == "json") out_.write("]");
}

}  // namespace zorva
