// A table's rows written as CSV by the server itself: one COPY … TO STDOUT, each row handed to the sink
// as it arrives. The select list turns the values whose output text differs from what a CSV
// export writes (booleans, bytea) into that text, so the file is the one a streamed read writes. The
// data is read without blocking: while the server is silent the sink is asked whether to go on, and a
// stop cancels the statement on the server and reads what is left, so the session stays usable.
#include "db/postgres/pg_session.h"

#include "db/dialect.h"

#include <poll.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::postgres {

namespace {

std::string pg_name(const std::string& name) { return postgres_dialect().quote_name(name); }

// How long one wait on the server's socket lasts before the sink is asked again.
constexpr int kWaitMs = 50;

// Waits for data on the connection's socket (at most kWaitMs) and takes in what came; throws when the
// connection is gone.
void take_input(PGconn* conn) {
  pollfd waiting{PQsocket(conn), POLLIN, 0};
  if (::poll(&waiting, 1, kWaitMs) > 0 && !PQconsumeInput(conn))
    throw QueryFailed("The connection to the server was lost: " + trimmed(PQerrorMessage(conn)));
}

// Whether the server's error ends the session too (a terminated backend, a server shutting down).
bool ends_session(const PGresult* result) {
  const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
  return severity && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC");
}

// The server's error, marked as a lost connection when the connection went with it.
std::string failure(PGconn* conn, std::string error, bool lost = false) {
  if (error.empty()) error = trimmed(PQerrorMessage(conn));
  if (error.empty()) error = "the server ended the copy without a reason";
  lost = lost || PQstatus(conn) == CONNECTION_BAD;
  if (lost && error.rfind("The connection to the server was lost", 0) != 0)
    error = "The connection to the server was lost: " + error;
  return error;
}

// A row of the server's CSV with every value quoted: the server quotes only the values that need it
// (and an empty text), which costs it less; a field it left bare is quoted here, and a bare empty field
// stays as it is, NULL. The server's text is UTF-8, whose multi-byte characters hold no comma or quote.
// Written into `buffer` (grown when a row needs more, never shrunk) in one pass; returns the row's length.
std::size_t quote_every_value(std::string_view row, std::string& buffer) {
  // At most two quotes more for each field, and a row has at most one field more than it has bytes.
  const std::size_t most = 3 * row.size() + 2;
  if (buffer.size() < most) buffer.resize(std::max(most, 2 * buffer.size()));
  char* out = buffer.data();
  const char* in = row.data();
  const char* const end = in + row.size();
  for (;;) {
    if (in < end && *in == '"') {  // quoted by the server: copied up to its closing quote
      *out++ = *in++;
      for (;;) {
        if (in == end) throw QueryFailed("The server sent a row that is not CSV");
        const char c = *in++;
        *out++ = c;
        if (c != '"') continue;
        if (in == end || *in != '"') break;
        *out++ = *in++;  // a doubled quote inside
      }
    } else if (in < end && *in != ',') {  // bare: quoted here
      *out++ = '"';
      while (in < end && *in != ',') *out++ = *in++;
      *out++ = '"';
    }
    if (in == end) break;
    if (*in != ',') throw QueryFailed("The server sent a row that is not CSV");
    *out++ = *in++;
  }
  return static_cast<std::size_t>(out - buffer.data());
}

}  // namespace

bool PgSession::copy_table_csv(const std::string& database, const std::string& table,
                               const std::vector<std::string>& columns, CsvRowSink& sink) {
  // Inside a transaction a cancelled COPY would leave it failed; an import's COPY may be open.
  if (copying_ || PQtransactionStatus(conn_) != PQTRANS_IDLE) return false;
  const std::string schema = schema_or(database);
  auto found = relation(schema, table);
  if (!found) throw NotFound("Table '" + schema + "." + table + "' doesn't exist");
  std::vector<std::string> names = columns;
  if (names.empty()) {
    Result cols = query(
        "SELECT attname FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped "
        "AND attgenerated = '' ORDER BY attnum",
        {found->first});
    for (int i = 0; i < cols.rows(); ++i) names.push_back(cols.text(i, 0));
  } else if (std::set<std::string>(names.begin(), names.end()).size() != names.size()) {
    return false;  // repeated columns are left to the streamed read
  }
  if (names.empty()) return false;
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : ", ") + pg_name(name);
  const std::string source = qualified({schema, table});

  // The columns' types as a read of them reports them (a domain as its base type): a select of no rows.
  Result probe(PQexec(conn_, ("SELECT " + list + " FROM " + source + " LIMIT 0").c_str()));
  if (PQresultStatus(probe.get()) != PGRES_TUPLES_OK || PQnfields(probe.get()) != static_cast<int>(names.size()))
    return false;  // the streamed or paged read reports the failure in its own words
  std::string select;
  bool as_stored = true;  // every value is written in its column's own text
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = pg_name(names[i]);
    std::string value = name;
    switch (kind_of(PQftype(probe.get(), static_cast<int>(i)))) {
      case ValueKind::Boolean:
        value = name + "::int4";  // 1 and 0
        break;
      case ValueKind::HexBinary:
        value = "'0x' || upper(encode(" + name + ", 'hex'))";
        break;
      default:
        break;
    }
    as_stored = as_stored && value == name;
    select += (i ? ", " : "") + value;
  }

  // A plain table whose values need no change is copied as a table, the rest through a select (which
  // also takes the generated columns a table's COPY refuses; a whole table's list leaves them out). The
  // header is the sink's.
  const std::string copy = as_stored && found->second == 'r' && columns.empty()
                               ? "COPY " + source + " (" + list + ") TO STDOUT WITH (FORMAT csv)"
                               : "COPY (SELECT " + select + " FROM " + source + ") TO STDOUT WITH (FORMAT csv)";
  sink.starting();
  if (!PQsendQuery(conn_, copy.c_str())) throw QueryFailed(failure(conn_, {}));
  bool open = true;        // the statement has not ended yet
  bool streaming = false;  // the server is sending rows
  try {
    while (PQisBusy(conn_)) {
      sink.waiting();
      take_input(conn_);
    }
    {
      Result started(PQgetResult(conn_));
      if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        std::string error = error_text(started.get(), conn_);
        const bool lost = ends_session(started.get());
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
        open = false;
        throw QueryFailed(failure(conn_, error, lost));
      }
    }
    streaming = true;
    sink.columns(names);
    std::string line;
    for (;;) {
      char* buffer = nullptr;
      const int n = PQgetCopyData(conn_, &buffer, 1);
      if (n > 0) {
        // One row a call, its line end last.
        struct Held {
          char* data;
          ~Held() { PQfreemem(data); }
        } held{buffer};
        std::string_view row(buffer, static_cast<std::size_t>(n));
        if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
        const std::size_t length = quote_every_value(row, line);  // may move the buffer: first
        sink.csv_row({line.data(), length});
        continue;
      }
      if (n == 0) {
        sink.waiting();
        take_input(conn_);
        continue;
      }
      break;  // -1: the copy is over; -2: it failed, as the result below says
    }
    streaming = false;
    std::string error;
    bool lost = false;
    for (;;) {
      while (PQisBusy(conn_)) take_input(conn_);
      PGresult* raw = PQgetResult(conn_);
      if (!raw) break;
      Result r(raw);
      if (PQresultStatus(raw) == PGRES_COMMAND_OK) continue;
      lost = lost || ends_session(raw);
      if (error.empty()) error = error_text(raw, conn_);
    }
    open = false;
    if (!error.empty() || lost || PQstatus(conn_) == CONNECTION_BAD) throw QueryFailed(failure(conn_, error, lost));
  } catch (...) {
    // The statement is ended on the server and what it still sends is read and dropped (a cancel is
    // sent only while it runs: one arriving later could end the session's next statement).
    if (open && PQstatus(conn_) == CONNECTION_OK) {
      if (PGcancel* handle = PQgetCancel(conn_)) {
        char message[256];
        PQcancel(handle, message, sizeof message);
        PQfreeCancel(handle);
      }
      if (streaming) {
        char* buffer = nullptr;
        while (PQgetCopyData(conn_, &buffer, 0) > 0) PQfreemem(buffer);
      }
      while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    }
    throw;
  }
  return true;
}

}  // namespace zorva::postgres
