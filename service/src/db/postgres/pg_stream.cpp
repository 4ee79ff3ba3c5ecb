// A table's rows streamed to a sink (dumps and exports) through a cursor, each value in the form its
// column reads back; a stop thrown by the sink ends the cursor and leaves the session as it was.
#include "db/postgres/pg_session.h"

#include "common/hex.h"
#include "db/dialect.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace zorva::postgres {

void PgSession::stream_table(const std::string& database, const std::string& table, RowSink& sink,
                             const std::vector<std::string>& columns) {
  stream_rows(database, table, sink, columns, false);
}

void PgSession::stream_own_rows(const std::string& database, const std::string& table, RowSink& sink) {
  stream_rows(database, table, sink, {}, true);
}

void PgSession::stream_rows(const std::string& database, const std::string& table, RowSink& sink,
                            const std::vector<std::string>& columns, bool own_only) {
  const std::string schema = schema_or(database);
  auto found = relation(schema, table);
  if (!found) throw NotFound("Table '" + schema + "." + table + "' doesn't exist");
  Result cols = query(
      "SELECT attname, attgenerated = '' FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0 "
      "AND NOT attisdropped ORDER BY attnum",
      {found->first});
  std::vector<std::string> names;
  if (columns.empty()) {
    for (int i = 0; i < cols.rows(); ++i)
      if (cols.text(i, 1) == "t") names.push_back(cols.text(i, 0));
  } else {
    for (const auto& c : columns) {
      bool known = false;
      for (int i = 0; i < cols.rows() && !known; ++i) known = cols.text(i, 0) == c;
      if (!known) throw QueryFailed("column \"" + c + "\" does not exist");
      names.push_back(c);
    }
  }
  const std::string list = postgres_dialect().select_list(names);
  const std::string select = "SELECT " + list + " FROM " + (own_only ? "ONLY " : "") + qualified({schema, table});
  sink.columns(names);
  std::vector<RawValue> values(names.size());
  std::vector<std::string> bytes(names.size());
  std::vector<ValueKind> kinds;
  // One row of a batch, each value in the form its column reads back.
  auto send_row = [&](const PGresult* raw, int row) {
    if (kinds.empty())
      for (size_t i = 0; i < names.size(); ++i) kinds.push_back(kind_of(PQftype(raw, static_cast<int>(i))));
    for (size_t i = 0; i < names.size(); ++i) {
      const int c = static_cast<int>(i);
      if (PQgetisnull(raw, row, c)) {
        values[i] = RawValue{RawValue::Kind::Null, {}};
        continue;
      }
      std::string_view v(PQgetvalue(raw, row, c), PQgetlength(raw, row, c));
      switch (kinds[i]) {
        case ValueKind::Boolean:
          values[i] = RawValue{RawValue::Kind::Number, v == "t" ? std::string_view("true") : std::string_view("false")};
          break;
        case ValueKind::Integer:
        case ValueKind::Decimal:
        case ValueKind::ExactDecimal:
        case ValueKind::Floating: {
          // NaN and Infinity are written as text, which the column reads back.
          const bool plain = !v.empty() && (std::isdigit(static_cast<unsigned char>(v.back())) != 0);
          values[i] = RawValue{plain ? RawValue::Kind::Number : RawValue::Kind::Text, v};
          break;
        }
        case ValueKind::HexBinary: {  // bytea's output form: \x and two digits a byte
          auto decoded = decode_hex(v.substr(std::min<size_t>(2, v.size())));
          if (!decoded) throw QueryFailed("Column '" + names[i] + "' holds a bytea value that is not hex");
          bytes[i] = std::move(*decoded);
          values[i] = RawValue{RawValue::Kind::Binary, bytes[i]};
          break;
        }
        default:
          values[i] = RawValue{RawValue::Kind::Text, v};
      }
    }
    sink.row(values);
  };

  // The rows come through a cursor, a batch at a time; the next batch is asked for before the one at
  // hand goes to the sink, so that the server reads while the sink writes. A session outside a
  // transaction opens its own for the cursor, committed once every row is read and rolled back on a stop
  // or an error (as the lone SELECT would have been); inside one, the cursor is closed instead. Either
  // way no statement is left running and the session is as it was.
  const bool own = PQtransactionStatus(conn_) == PQTRANS_IDLE;
  const std::string cursor = "zorva_stream";
  bool asked = false;  // a FETCH is on its way
  auto fetch = [&](long rows) {
    const std::string text = "FETCH " + std::to_string(rows) + " FROM " + cursor;
    if (!PQsendQuery(conn_, text.c_str())) throw QueryFailed(trimmed(PQerrorMessage(conn_)));
    asked = true;
  };
  // The answer to the FETCH on its way: its rows, or the server's error thrown.
  auto fetched = [&] {
    asked = false;
    std::optional<Result> rows;
    std::string error;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r(raw);
      if (PQresultStatus(raw) == PGRES_TUPLES_OK && !rows && error.empty())
        rows.emplace(std::move(r));
      else if (error.empty())
        error = error_text(raw, conn_);
    }
    if (!error.empty()) throw QueryFailed(error);
    if (!rows) throw QueryFailed("the server sent no rows");
    return std::move(*rows);
  };
  auto end = [&](bool done) {
    if (asked) {  // a batch at most: read and dropped
      asked = false;
      while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    }
    if (PQtransactionStatus(conn_) == PQTRANS_INERROR && !own) return;  // the caller's transaction failed anyway
    exec(!own ? "CLOSE " + cursor : done ? "COMMIT" : "ROLLBACK");
  };
  if (own) exec("BEGIN");
  try {
    exec("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + select);
    // A batch is bounded by rows and by bytes: it starts small, grows while rows are short, and holds
    // about `batch_bytes` once their size is known, down to one row at a time for very wide rows.
    constexpr long max_rows = 10000;
    constexpr long batch_bytes = 4L << 20;
    long batch = 16;
    fetch(batch);
    for (;;) {
      Result r = fetched();
      const int rows = r.rows();
      const bool last = rows < batch;
      if (!last) {
        long size = 0;
        for (int row = 0; row < rows; ++row)
          for (int c = 0; c < static_cast<int>(names.size()); ++c) size += PQgetlength(r.get(), row, c);
        batch = std::clamp(std::min(batch * 8, batch_bytes / std::max(1L, size / rows)), 1L, max_rows);
        fetch(batch);
      }
      for (int row = 0; row < rows; ++row) send_row(r.get(), row);
      if (last) break;
    }
  } catch (...) {
    try {
      end(false);
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
  end(true);
}

}  // namespace zorva::postgres
