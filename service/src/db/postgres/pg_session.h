#pragma once
// The PostgreSQL session class and what its files share: a result handle and the server's error text.
// The front end's "database" is a schema of the connected PostgreSQL database (the profile's
// `database`, default "postgres"); its MySQL-form SQL goes through the reader of MySQL-form statements
// first. The session is split by concern: connect and reset (pg_session.cpp), statements and rows
// (pg_rows.cpp), tables streamed to a sink (pg_stream.cpp), MySQL-form plans (pg_mysql_form.cpp), the
// schema reader (pg_schema.cpp) and EXPLAIN (pg_explain.cpp).
#include "db/columns.h"
#include "db/engine.h"
#include "db/mysql_form.h"
#include "sql/lexer.h"

#include <libpq-fe.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorva::postgres {

std::string qualified(const sql::QualifiedName& name);
std::string literal(const std::string& text);
std::string trimmed(std::string text);
// The server's message, with its detail and hint when it gave them.
std::string error_text(const PGresult* result, PGconn* conn);

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result(const Result&) = delete;
  ~Result() { PQclear(result_); }
  PGresult* get() const { return result_; }
  int rows() const { return PQntuples(result_); }
  bool null(int row, int column) const { return PQgetisnull(result_, row, column); }
  std::string text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
  }
  Json value_or_null(int row, int column) const { return null(row, column) ? Json(nullptr) : Json(text(row, column)); }
  bool flag(int row, int column) const { return !null(row, column) && text(row, column) == "t"; }

 private:
  PGresult* result_;
};

// How a value of the column type is written in JSON.
ValueKind kind_of(Oid type);

// Calls `fn` with each result of the statement sent last, until libpq has no more. Should `fn` throw,
// the server is asked to stop (with `cancel`) and the rest is read and dropped, so that the session
// stays usable; the exception goes on.
template <typename Fn>
void each_result(PGconn* conn, bool cancel, Fn&& fn) {
  try {
    while (PGresult* raw = PQgetResult(conn)) {
      Result r(raw);
      fn(raw, PQresultStatus(raw));
    }
  } catch (...) {
    if (PGcancel* handle = cancel ? PQgetCancel(conn) : nullptr) {
      char buffer[256];
      PQcancel(handle, buffer, sizeof buffer);
      PQfreeCancel(handle);
    }
    while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
    throw;
  }
}

class PgSession : public Session {
 public:
  PgSession(const ConnectionSpec& spec, const std::string& schema);
  ~PgSession() override;

  std::string engine() const override { return "postgres"; }
  // Whether an idle session is still open: the server may have ended it meanwhile (a restart, a
  // terminated backend), which shows as data or an end waiting on its socket.
  bool usable() const override;
  std::string version() override;
  Json databases() override;
  std::vector<std::string> split(const std::string& script) const override;
  void reset() override;
  bool in_transaction() const override;
  StatementResult execute(const std::string& statement, bool rows_as_text = false) override;
  StatementResult execute_checked(const std::string& statement, bool rows_as_text, const ResultCheck& check) override;
  // Rows from the server through a cursor, in batches bounded by rows and bytes; generated columns are
  // left out (an INSERT may not name them). A stop thrown by the sink ends the cursor (and the
  // transaction opened for it) so that the session stays usable.
  // Chosen columns may name generated ones too.
  void stream_table(const std::string& database, const std::string& table, RowSink& sink,
                    const std::vector<std::string>& columns = {}) override;
  // The rows stored in the table itself, without those of tables that inherit from it (a dump writes
  // the rows of each table of a hierarchy once, with that table).
  void stream_own_rows(const std::string& database, const std::string& table, RowSink& sink);
  // One COPY (SELECT …) TO STDOUT in CSV form, read without blocking so that a stop can cancel it
  // (pg_copy_out.cpp).
  bool copy_table_csv(const std::string& database, const std::string& table, const std::vector<std::string>& columns,
                      CsvRowSink& sink) override;
  // One COPY … FROM STDIN in CSV form, open across batches (pg_import.cpp).
  bool insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<std::vector<std::optional<std::string>>>& rows,
                        std::size_t first_row) override;
  void end_text_rows(bool keep) override;

  Json schema_objects(const std::string& database, ObjectDetail detail) override;
  TableShape read_table(const std::string& database, const std::string& table) override;
  std::string view_ddl(const std::string& database, const std::string& view) override;
  std::string routine_ddl(const std::string& database, const std::string& name, const std::string& type) override;
  // CREATE OR REPLACE in place, in one transaction (pg_schema.cpp).
  std::optional<std::string> replace_routine(const std::string& database, const std::string& name,
                                             const std::string& type,
                                             const std::vector<std::string>& statements) override;
  SchemaShape read_schema(const std::string& database) override;
  Json explain(const std::string& database, const std::string& statement) override;

 private:
  // Connection (pg_session.cpp).
  std::string search_path_statement() const;
  void exec(const std::string& text);
  Result run_simple(const std::string& text);
  // A catalogue query with text parameters ($1, $2, …).
  Result query(const std::string& text, const std::vector<std::string>& params);
  std::string schema_or(const std::string& database);
  // The relation's oid and kind, or nullopt.
  std::optional<std::pair<std::string, char>> relation(const std::string& schema, const std::string& name);
  void require_usage(const std::string& schema);

  // Both of the above (pg_stream.cpp).
  void stream_rows(const std::string& database, const std::string& table, RowSink& sink,
                   const std::vector<std::string>& columns, bool own_only);

  // Statements and rows (pg_rows.cpp).
  Field field_of(Oid type, const std::string& name);
  // Names the schema and table each field was read from (PQftable), one catalogue query per result.
  void name_origins(std::vector<Field>& fields, const std::vector<Oid>& tables);
  // Runs one native statement and reads its result.
  StatementResult run(const std::string& text, bool as_text);
  StatementResult run_as_text(const std::string& text);
  // A result without rows: a command's count and tag, nothing for an empty query; errors and COPY throw.
  StatementResult command_result(const PGresult* r);

  // MySQL-form plans (pg_mysql_form.cpp).
  // Several statements as one: a transaction of their own, or a savepoint inside the user's.
  template <typename Fn>
  StatementResult atomically(Fn&& fn);
  StatementResult run_plan(const MysqlFormPlan& plan, bool as_text);
  StatementResult create_like(const MysqlFormPlan& plan);
  StatementResult maintenance(const MysqlFormPlan& plan);

  // The schema reader (pg_schema.cpp).
  struct RowEstimate {
    char kind;              // pg_class.relkind
    double reltuples;       // -1: never vacuumed or analysed
    std::int64_t relpages;  // pages when reltuples was taken
    std::int64_t pages_now;
  };
  // The row count the objects list shows: a number, or null when it is not known.
  Json row_count(const std::string& schema, const std::string& table, const RowEstimate& estimate, int& counted);
  std::vector<ColumnShape> columns_of(const std::string& oid);
  Json index_rows(const std::string& oid, const std::string& table);
  std::string table_ddl(const std::string& schema, const std::string& table, const std::string& oid);
  std::string table_ddl_text(const std::string& schema, const std::string& table, const std::string& oid);

  PGconn* conn_ = nullptr;
  bool copying_ = false;        // a COPY of imported rows is open
  std::size_t copy_first_ = 0;  // the place of its first row among the rows handed over
  std::string database_;        // the PostgreSQL database
  std::string schema_;          // the front end's database ("" = the server's search path)
  bool dirty_ = false;
  std::map<Oid, std::string> type_names_;
};

template <typename Fn>
StatementResult PgSession::atomically(Fn&& fn) {
  const bool own = PQtransactionStatus(conn_) == PQTRANS_IDLE;
  const AtomicUnit unit =
      own ? AtomicUnit{"BEGIN", "COMMIT", {"ROLLBACK"}}
          : AtomicUnit{"SAVEPOINT zorva_statement",
                       "RELEASE SAVEPOINT zorva_statement",
                       {"ROLLBACK TO SAVEPOINT zorva_statement", "RELEASE SAVEPOINT zorva_statement"}};
  return run_atomically(
      unit, [this](const std::string& text) { exec(text); }, fn);
}

}  // namespace zorva::postgres
