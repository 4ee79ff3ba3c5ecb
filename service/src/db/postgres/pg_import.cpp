// Rows of an import through COPY … FROM STDIN in CSV form, inside the transaction the import holds: the
// server reads each value with its column type's input, as it reads the same text literal. Every value
// is quoted, so an empty text stays empty and only a missing value (an unquoted empty field) is NULL.
#include "db/postgres/pg_session.h"

#include <cctype>

namespace zorva::postgres {

namespace {

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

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

}  // namespace

bool PgSession::insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                                 const std::vector<std::vector<std::optional<std::string>>>& rows) {
  std::string command = "COPY " + quoted(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) command += (i ? ", " : "") + quoted(columns[i]);
  command += ") FROM STDIN WITH (FORMAT csv)";
  std::string data;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) data += ',';
      if (i >= row.size() || !row[i]) continue;
      data += '"';
      for (char c : *row[i]) {
        if (c == '"') data += '"';
        data += c;
      }
      data += '"';
    }
    data += '\n';
  }
  PGresult* started = PQexec(conn_, command.c_str());
  const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
  std::string error = copying ? "" : error_text(started, conn_);
  PQclear(started);
  if (!copying) throw QueryFailed(error);
  const bool sent = PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) == 1;
  PQputCopyEnd(conn_, sent ? nullptr : "the rows could not be sent");
  // The COPY's own result, then the end of the command.
  std::size_t line = 0;
  while (PGresult* r = PQgetResult(conn_)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK && error.empty()) {
      error = error_text(r, conn_);
      line = failed_line(r);
    }
    PQclear(r);
  }
  if (!error.empty() && line >= 1 && line <= rows.size()) throw RowRefused(line - 1, error);
  if (!error.empty()) throw QueryFailed(error);
  if (!sent) throw QueryFailed(trimmed(PQerrorMessage(conn_)));
  return true;
}

}  // namespace zorva::postgres
