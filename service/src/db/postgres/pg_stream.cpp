// A table's rows streamed to a sink (dumps and exports) in single-row mode, each value in the form its
// column reads back; a stop thrown by the sink cancels the statement.
#include "db/postgres/pg_session.h"

#include "common/hex.h"
#include "db/dialect.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace zorva::postgres {

void PgSession::stream_table(const std::string& database, const std::string& table, RowSink& sink) {
  const std::string schema = schema_or(database);
  auto found = relation(schema, table);
  if (!found) throw NotFound("Table '" + schema + "." + table + "' doesn't exist");
  Result cols = query(
      "SELECT attname FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped "
      "AND attgenerated = '' ORDER BY attnum",
      {found->first});
  std::vector<std::string> names;
  std::string list;
  for (int i = 0; i < cols.rows(); ++i) {
    names.push_back(cols.text(i, 0));
    list += (i ? ", " : "") + postgres_dialect().quote_name(names.back());
  }
  const std::string text = "SELECT " + list + " FROM " + qualified({schema, table});
  if (!PQsendQuery(conn_, text.c_str())) throw QueryFailed(trimmed(PQerrorMessage(conn_)));
  if (!PQsetSingleRowMode(conn_)) throw QueryFailed("single-row mode is not available");
  sink.columns(names);
  std::vector<RawValue> values(names.size());
  std::vector<std::string> bytes(names.size());
  std::vector<Oid> types;
  std::string error;
  // A stop thrown by the sink cancels the statement.
  each_result(conn_, true, [&](PGresult* raw, ExecStatusType status) {
    if (status == PGRES_TUPLES_OK) return;  // the end of the rows
    if (status != PGRES_SINGLE_TUPLE) {
      error = error_text(raw, conn_);
      return;
    }
    if (types.empty())
      for (size_t i = 0; i < names.size(); ++i) types.push_back(PQftype(raw, static_cast<int>(i)));
    for (size_t i = 0; i < names.size(); ++i) {
      const int c = static_cast<int>(i);
      if (PQgetisnull(raw, 0, c)) {
        values[i] = RawValue{RawValue::Kind::Null, {}};
        continue;
      }
      std::string_view v(PQgetvalue(raw, 0, c), PQgetlength(raw, 0, c));
      switch (kind_of(types[i])) {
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
  });
  if (!error.empty()) throw QueryFailed(error);
}

}  // namespace zorva::postgres
