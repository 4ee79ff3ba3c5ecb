// Rows of an import through one COPY … FROM STDIN in CSV form, open from the first batch to the last,
// inside the transaction the import holds: the server stores a batch while the next one is read and
// sent, and reads each value with its column type's input, as it reads the same text literal. Every
// value is quoted, so an empty text stays empty and only a missing value (an unquoted empty field) is
// NULL.
#include "db/postgres/pg_session.h"

#include "db/dialect.h"

#include <cctype>
#include <cstring>

namespace zorva::postgres {

namespace {

std::string quoted(const std::string& name) { return postgres_dialect().quote_name(name); }

// The line of the COPY data a failure names ("COPY t, line 501, column v: …"), counted from 1; 0 when none.
std::size_t failed_line(const PGresult* result) {
  const char* context = PQresultErrorField(result, PG_DIAG_CONTEXT);
  if (!context) return 0;
  const std::string text = context;
  const auto at = text.find(", line ");
  if (at == std::string::npos) return 0;
  std::size_t line = 0;
  for (std::size_t i = at + 7; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    line = line * 10 + static_cast<std::size_t>(text[i] - '0');
  return line;
}

// A value as a quoted CSV field: its quotes doubled, the rest as it is.
void append_field(std::string& out, const std::string& value) {
  out += '"';
  std::size_t from = 0;
  for (std::size_t quote; (quote = value.find('"', from)) != std::string::npos; from = quote + 1)
    out.append(value, from, quote + 1 - from) += '"';
  out.append(value, from, std::string::npos);
  out += '"';
}

}  // namespace

bool PgSession::insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                                 const std::vector<std::vector<std::optional<std::string>>>& rows,
                                 std::size_t first_row) {
  if (!copying_) {
    std::string command = "COPY " + quoted(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) command += (i ? ", " : "") + quoted(columns[i]);
    command += ") FROM STDIN WITH (FORMAT csv)";
    PGresult* started = PQexec(conn_, command.c_str());
    const bool open = PQresultStatus(started) == PGRES_COPY_IN;
    const std::string error = open ? "" : error_text(started, conn_);
    PQclear(started);
    if (!open) throw QueryFailed(error);
    copying_ = true;
    copy_first_ = first_row;
  }
  std::string data;
  data.reserve(rows.size() * (columns.size() * 16 + 1));
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) data += ',';
      if (i < row.size() && row[i]) append_field(data, *row[i]);
    }
    data += '\n';
  }
  // Blocks while the server is behind; fails only when the link did (the rows' own failures come at
  // the end).
  if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1) end_text_rows(true);
  return true;
}

void PgSession::end_text_rows(bool keep) {
  if (!copying_) return;
  copying_ = false;
  const bool ended = PQputCopyEnd(conn_, keep ? nullptr : "the import was stopped") == 1;
  // The COPY's own result, then the end of the command.
  std::string error;
  std::size_t line = 0;
  while (PGresult* r = PQgetResult(conn_)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK && error.empty()) {
      error = error_text(r, conn_);
      line = failed_line(r);
    }
    PQclear(r);
  }
  if (!keep) return;
  if (!error.empty() && line >= 1) throw RowRefused(copy_first_ + line - 1, error);
  if (!error.empty()) throw QueryFailed(error);
  if (!ended) throw QueryFailed(trimmed(PQerrorMessage(conn_)));
}

}  // namespace zorva::postgres
