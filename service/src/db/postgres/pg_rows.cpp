// Running statements on PostgreSQL and reading their rows: values by column type, field types named
// once per session, and rows as text under the row limit, written as the server sends them.
#include "db/postgres/pg_session.h"

#include "db/dialect.h"
#include "db/value.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace zorva::postgres {

namespace {
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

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

ValueKind kind_of(Oid type) {
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return ValueKind::Integer;
    case kNumeric:  // its text carries the scale (2.50, 0.10) that a JSON number would lose
      return ValueKind::ExactDecimal;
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

Field PgSession::field_of(Oid type, const std::string& name) {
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

void PgSession::name_origins(std::vector<Field>& fields, const std::vector<Oid>& tables) {
  std::string list;
  for (Oid t : tables)
    if (t != InvalidOid) list += (list.empty() ? "{" : ",") + std::to_string(t);
  if (list.empty()) return;
  list += '}';
  std::map<Oid, std::pair<std::string, std::string>> names;
  try {
    Result r = query(
        "SELECT c.oid, n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.oid = ANY($1::oid[])",
        {list});
    for (int i = 0; i < r.rows(); ++i) names[static_cast<Oid>(std::stoul(r.text(i, 0)))] = {r.text(i, 1), r.text(i, 2)};
  } catch (const std::exception&) {
    return;  // the origins are a help for editing, never a reason to fail the query
  }
  for (size_t i = 0; i < fields.size() && i < tables.size(); ++i) {
    auto it = names.find(tables[i]);
    if (it == names.end()) continue;
    fields[i].origin_schema = it->second.first;
    fields[i].origin_table = it->second.second;
  }
}

namespace {

// COPY … FROM STDIN / TO STDOUT has no place in a reply: COPY mode is left so that the session stays usable.
// Data the server sends is read and dropped (until then libpq answers every call with COPY again);
// cancelling instead would abort the user's transaction.
[[noreturn]] void refuse_copy(PGconn* conn, ExecStatusType status) {
  if (status == PGRES_COPY_IN) {
    PQputCopyEnd(conn, "COPY is not supported here");
  } else {
    char* data = nullptr;
    while (PQgetCopyData(conn, &data, 0) > 0) PQfreemem(data);
  }
  while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
  throw QueryFailed(
      "COPY … FROM STDIN / TO STDOUT is not supported here; use COPY with a server file or the import and export "
      "tools");
}

bool is_copy(ExecStatusType status) {
  return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}

// The column names of a result, made unique as reply keys.
std::vector<std::string> keys_of(const PGresult* r) {
  std::vector<std::string> names;
  for (int i = 0; i < PQnfields(r); ++i) names.emplace_back(PQfname(r, i));
  return unique_names(names);
}

}  // namespace

StatementResult PgSession::command_result(const PGresult* r) {
  StatementResult result;
  switch (PQresultStatus(r)) {
    case PGRES_EMPTY_QUERY:
      return result;
    case PGRES_COMMAND_OK: {
      const char* tuples = PQcmdTuples(const_cast<PGresult*>(r));
      result.affected_rows = tuples && *tuples ? std::atoll(tuples) : 0;
      result.message = PQcmdStatus(const_cast<PGresult*>(r));
      return result;
    }
    default:
      if (is_copy(PQresultStatus(r))) refuse_copy(conn_, PQresultStatus(r));
      throw QueryFailed(error_text(r, conn_));
  }
}

StatementResult PgSession::run(const std::string& text, bool as_text) {
  if (as_text) return run_as_text(text);
  Result r(PQexec(conn_, text.c_str()));
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return command_result(r.get());
  StatementResult result;
  result.has_rows = true;
  const int columns = PQnfields(r.get());
  const auto keys = keys_of(r.get());
  std::vector<ValueKind> kinds;
  std::vector<Oid> tables;
  for (int i = 0; i < columns; ++i) {
    result.fields.push_back(field_of(PQftype(r.get(), i), keys[i]));
    kinds.push_back(kind_of(PQftype(r.get(), i)));
    tables.push_back(PQftable(r.get(), i));
  }
  name_origins(result.fields, tables);
  const int rows = r.rows();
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

// Rows are written as the server sends them (single-row mode): the text grows while the next rows are
// still on their way, and nothing is held twice. Rows past the limit are read and dropped, so that the
// statement ends as it would have (cancelling it would abort the user's transaction). As with one call
// that waits for everything, the last result of the text is the answer and an error wins over rows
// already written. Type names that need a catalogue query are looked up once the connection is free.
StatementResult PgSession::run_as_text(const std::string& text) {
  if (!PQsendQuery(conn_, text.c_str())) throw QueryFailed(trimmed(PQerrorMessage(conn_)));
  PQsetSingleRowMode(conn_);  // if refused, the rows arrive in one result and are read the same way
  StatementResult result;
  std::optional<json_text::RowsWriter> writer;  // while a set of rows is being read
  std::vector<std::string> keys;
  std::vector<Oid> types;
  std::vector<Oid> tables;
  std::vector<ValueKind> kinds;
  std::string error;
  each_result(conn_, false, [&](PGresult* raw, ExecStatusType status) {
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
      writer.reset();
      if (is_copy(status)) refuse_copy(conn_, status);
      if (status == PGRES_EMPTY_QUERY || status == PGRES_COMMAND_OK)
        result = command_result(raw);
      else if (error.empty())
        error = error_text(raw, conn_);
      return;
    }
    if (!writer) {
      keys = keys_of(raw);
      types.clear();
      tables.clear();
      kinds.clear();
      for (int i = 0; i < PQnfields(raw); ++i) {
        types.push_back(PQftype(raw, i));
        tables.push_back(PQftable(raw, i));
        kinds.push_back(kind_of(types.back()));
      }
      writer.emplace(keys, text_limit);
    }
    const int columns = static_cast<int>(keys.size());
    for (int row = 0; row < PQntuples(raw) && writer->accepts_row(); ++row) {
      writer->begin_row();
      for (int i = 0; i < columns; ++i) {
        json_text::TextOut& out = writer->value(i);
        if (PQgetisnull(raw, row, i))
          out += "null";
        else
          json_text::append_text_value(out, kinds[i],
                                       std::string_view(PQgetvalue(raw, row, i), PQgetlength(raw, row, i)));
      }
      writer->end_row();
    }
    if (status == PGRES_TUPLES_OK) {  // the end of this set of rows
      result = StatementResult{};
      result.has_rows = true;
      result.rows_are_text = true;
      result.row_count = writer->count();
      result.truncated = writer->truncated();
      result.rows_text = writer->finish_pieces();
      writer.reset();
    }
  });
  if (!error.empty()) throw QueryFailed(error);
  if (result.has_rows) {
    for (size_t i = 0; i < keys.size(); ++i) result.fields.push_back(field_of(types[i], keys[i]));
    name_origins(result.fields, tables);
  }
  return result;
}

StatementResult PgSession::execute(const std::string& statement, bool rows_as_text) {
  const std::string keyword = sql::first_keyword(statement, sql::Dialect::PostgreSQL);
  if ((keyword != "SELECT" && keyword != "SHOW" && keyword != "EXPLAIN" && keyword != "TABLE" && keyword != "VALUES") ||
      lower_text(statement).find("set_config") != std::string::npos)
    dirty_ = true;
  return run_plan(read_mysql_form(statement, postgres_dialect(), sql_source), rows_as_text);
}

}  // namespace zorva::postgres
