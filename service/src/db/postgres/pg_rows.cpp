// Running statements on PostgreSQL and reading their rows: values by column type, field types named
// once per session, rows as text under the row limit, and tables streamed in single-row mode.
#include "db/postgres/pg_session.h"

#include "db/dialect.h"
#include "db/value.h"

#include <cctype>
#include <cstdlib>

namespace zorva::postgres {
namespace {

constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

ValueKind kind_of(Oid type) {
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return ValueKind::Integer;
    case kNumeric:
      return ValueKind::Decimal;
    case kFloat4:
    case kFloat8:
      return ValueKind::Floating;
    case kBytea:
      return ValueKind::HexBinary;
    case kBool:
      return ValueKind::Boolean;
    default:
      return ValueKind::Text;  // text, dates and times (ISO), json, arrays, uuid, …
  }
}

// Upper-case base type of the common built-in types; others are looked up once per session.
const char* known_type(Oid type) {
  static const std::map<Oid, const char*> names = {{16, "BOOLEAN"},     {17, "BYTEA"},
                                                   {18, "CHAR"},        {19, "NAME"},
                                                   {20, "BIGINT"},      {21, "SMALLINT"},
                                                   {23, "INTEGER"},     {25, "TEXT"},
                                                   {26, "OID"},         {114, "JSON"},
                                                   {142, "XML"},        {650, "CIDR"},
                                                   {700, "REAL"},       {701, "DOUBLE PRECISION"},
                                                   {790, "MONEY"},      {869, "INET"},
                                                   {1042, "CHAR"},      {1043, "VARCHAR"},
                                                   {1082, "DATE"},      {1083, "TIME"},
                                                   {1114, "TIMESTAMP"}, {1184, "TIMESTAMPTZ"},
                                                   {1186, "INTERVAL"},  {1266, "TIMETZ"},
                                                   {1560, "BIT"},       {1562, "VARBIT"},
                                                   {1700, "NUMERIC"},   {2950, "UUID"},
                                                   {3802, "JSONB"}};
  auto it = names.find(type);
  return it == names.end() ? nullptr : it->second;
}

}  // namespace

Field PgSession::field_of(const PGresult* r, int column, const std::string& name) {
  const Oid type = PQftype(r, column);
  std::string base;
  if (const char* known = known_type(type)) {
    base = known;
  } else {
    auto it = type_names_.find(type);
    if (it == type_names_.end()) {
      std::string looked_up;
      try {
        Result t = query("SELECT format_type($1::oid, NULL)", {std::to_string(type)});
        if (t.rows() && !t.null(0, 0)) looked_up = sql::upper(t.text(0, 0));
      } catch (const std::exception&) {
      }
      it = type_names_.emplace(type, looked_up).first;
    }
    base = it->second;
  }
  return Field{name, base, lower_text(base)};
}

StatementResult PgSession::run(const std::string& text, bool as_text) {
  Result r(PQexec(conn_, text.c_str()));
  StatementResult result;
  switch (PQresultStatus(r.get())) {
    case PGRES_EMPTY_QUERY:
      return result;
    case PGRES_COMMAND_OK: {
      const char* tuples = PQcmdTuples(r.get());
      result.affected_rows = tuples && *tuples ? std::atoll(tuples) : 0;
      result.message = PQcmdStatus(r.get());
      return result;
    }
    case PGRES_TUPLES_OK:
      break;
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH:
      // Leave COPY mode so that the session stays usable.
      PQputCopyEnd(conn_, "COPY is not supported here");
      while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
      throw QueryFailed(
          "COPY … FROM STDIN / TO STDOUT is not supported here; use COPY with a server file or the import and export "
          "tools");
    default:
      throw QueryFailed(error_text(r.get(), conn_));
  }
  result.has_rows = true;
  const int columns = PQnfields(r.get());
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) names.emplace_back(PQfname(r.get(), i));
  const auto keys = unique_names(names);
  std::vector<ValueKind> kinds;
  for (int i = 0; i < columns; ++i) {
    result.fields.push_back(field_of(r.get(), i, keys[i]));
    kinds.push_back(kind_of(PQftype(r.get(), i)));
  }
  const int rows = r.rows();
  if (as_text) {
    json_text::RowsWriter writer(keys, text_limit);
    for (int row = 0; row < rows; ++row) {
      if (!writer.accepts_row()) break;
      writer.begin_row();
      for (int i = 0; i < columns; ++i) {
        json_text::TextOut& out = writer.value(i);
        if (PQgetisnull(r.get(), row, i))
          out += "null";
        else
          json_text::append_text_value(out, kinds[i],
                                       std::string_view(PQgetvalue(r.get(), row, i), PQgetlength(r.get(), row, i)));
      }
      writer.end_row();
    }
    result.rows_are_text = true;
    result.row_count = writer.count();
    result.truncated = writer.truncated();
    result.rows_text = writer.finish_pieces();
    return result;
  }
  for (int row = 0; row < rows; ++row) {
    Json object = Json::object();
    for (int i = 0; i < columns; ++i)
      object[keys[i]] = PQgetisnull(r.get(), row, i)
                            ? Json(nullptr)
                            : encode_text_value(kinds[i], std::string_view(PQgetvalue(r.get(), row, i),
                                                                           PQgetlength(r.get(), row, i)));
    result.rows.push_back(std::move(object));
  }
  result.row_count = rows;
  return result;
}

StatementResult PgSession::execute(const std::string& statement, bool rows_as_text) {
  const std::string keyword = sql::first_keyword(statement, sql::Dialect::PostgreSQL);
  if ((keyword != "SELECT" && keyword != "SHOW" && keyword != "EXPLAIN" && keyword != "TABLE" && keyword != "VALUES") ||
      lower_text(statement).find("set_config") != std::string::npos)
    dirty_ = true;
  return run_plan(read_mysql_form(statement, postgres_dialect()), rows_as_text);
}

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
  auto drain = [this] {
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
  };
  sink.columns(names);
  std::vector<RawValue> values(names.size());
  std::vector<std::string> bytes(names.size());
  std::vector<Oid> types;
  std::string error;
  try {
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r(raw);
      const auto status = PQresultStatus(raw);
      if (status == PGRES_TUPLES_OK) continue;  // the end of the rows
      if (status != PGRES_SINGLE_TUPLE) {
        error = error_text(raw, conn_);
        continue;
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
            values[i] =
                RawValue{RawValue::Kind::Number, v == "t" ? std::string_view("true") : std::string_view("false")};
            break;
          case ValueKind::Integer:
          case ValueKind::Decimal:
          case ValueKind::Floating: {
            // NaN and Infinity are written as text, which the column reads back.
            const bool plain = !v.empty() && (std::isdigit(static_cast<unsigned char>(v.back())) != 0);
            values[i] = RawValue{plain ? RawValue::Kind::Number : RawValue::Kind::Text, v};
            break;
          }
          case ValueKind::HexBinary: {
            bytes[i].clear();
            for (size_t k = 2; k + 1 < v.size(); k += 2)
              bytes[i] += static_cast<char>(std::stoi(std::string(v.substr(k, 2)), nullptr, 16));
            values[i] = RawValue{RawValue::Kind::Binary, bytes[i]};
            break;
          }
          default:
            values[i] = RawValue{RawValue::Kind::Text, v};
        }
      }
      sink.row(values);
    }
  } catch (...) {
    if (PGcancel* cancel = PQgetCancel(conn_)) {
      char buffer[256];
      PQcancel(cancel, buffer, sizeof buffer);
      PQfreeCancel(cancel);
    }
    drain();
    throw;
  }
  if (!error.empty()) throw QueryFailed(error);
}

}  // namespace zorva::postgres
