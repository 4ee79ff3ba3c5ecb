#pragma once
// SQL sessions behind the calls: the SQL capability over SQLite, MariaDB/MySQL and PostgreSQL, a cache
// of open sessions per connection profile, and the reply pieces every engine shares.
#include "common/json.h"
#include "db/columns.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/errors.h"
#include "db/value.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

struct ConnectionSpec {
  std::string type;  // "sqlite", "mysql" (mariadb is an alias) or "postgres" (postgresql is an alias)
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string file_path;
  std::string database;  // the profile's default database (PostgreSQL: the database to connect to)
  bool ssl = false;
  // Through an SSH tunnel, `host` and `port` are the local end of the forward, which a new tunnel may
  // hand to another server: the server as the profile names it and the SSH login that reaches it.
  std::string remote;
  std::string tunnel;
  // A session of one import job, which hands the engine's file loader the job's own rows (MariaDB's
  // LOAD DATA LOCAL); never pooled (SessionCache::acquire_loader).
  bool file_loader = false;
  // Identifies where a session's statements go: every field above, so that two profiles that differ
  // in any one of them never share a session.
  std::string cache_key() const;
};

// Reads the connection-relevant fields of a profile; refuses unknown and unsupported engine types.
ConnectionSpec connection_spec(const Json& profile);

struct Field {
  std::string name;
  std::string column_type;    // upper-case base type ("DATE", "VARCHAR", …)
  std::string declared_type;  // as declared when known
  // The table a column of the result was read from, as the engine resolved it (PostgreSQL); empty when
  // the column is computed or the engine does not say.
  std::string origin_schema{};
  std::string origin_table{};
};

struct StatementResult {
  bool has_rows = false;
  std::vector<Field> fields;
  Json rows = Json::array();
  // With rows as text: the JSON array text of the rows (in pieces, to be joined) instead of `rows`,
  // and their number.
  bool rows_are_text = false;
  std::vector<std::string> rows_text;
  std::int64_t row_count = 0;
  bool truncated = false;  // rows as text stopped at the session's row limit
  std::int64_t affected_rows = 0;
  std::string message;  // engine notes (e.g. "3 rows affected")
};

// One value of a streamed row as the engine handed it over; `text` is valid only during the call.
struct RawValue {
  enum class Kind { Null, Number, Binary, Text };
  Kind kind = Kind::Null;
  std::string_view text;  // a number's literal text, the bytes of binary or text
};

// Receives a streamed table: its column names once, then each row; nothing is kept by the session.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void columns(const std::vector<std::string>& names) = 0;
  virtual void row(const std::vector<RawValue>& values) = 0;
};

// Receives a table's rows as CSV the engine writes itself: the column names once, then each row's
// fields without its line end (every value in double quotes with inner quotes doubled, NULL an empty
// field without quotes).
class CsvRowSink {
 public:
  virtual ~CsvRowSink() = default;
  // The engine is about to ask for the rows (it will not turn back to the caller's own reading).
  virtual void starting() {}
  virtual void columns(const std::vector<std::string>& names) = 0;
  virtual void csv_row(std::string_view fields) = 0;
  // Called while the engine has nothing to hand over; throws (a stop) to end the read.
  virtual void waiting() = 0;
};

// A row that an engine's own import road refused: its place among the rows handed over (from 0) and why.
struct RowRefused : QueryFailed {
  RowRefused(std::size_t at, const std::string& message) : QueryFailed(message), index(at) {}
  std::size_t index;
};

// The SQL capability: statements run natively (written in MySQL form and translated where the engine
// needs it), scripts split by the engine's lexical rules, and the schema read.
class SqlSession : public DbConnection {
 public:
  static constexpr Capability kCapability = Capability::Sql;
  unsigned capabilities() const override { return static_cast<unsigned>(kCapability); }
  // Runs one statement written in MySQL form (translated where the engine needs it).
  // With `rows_as_text`, result rows are written straight to JSON text (the /query path), at most
  // `text_limit` of them: the engine is not read past it.
  virtual StatementResult execute(const std::string& statement, bool rows_as_text = false) = 0;
  // Runs one statement as execute does, as a unit of its own (a savepoint when a transaction is open):
  // `check` sees its result and throws to undo it; the error then goes on to the caller.
  using ResultCheck = std::function<void(const StatementResult&)>;
  virtual StatementResult execute_checked(const std::string& statement, bool rows_as_text,
                                          const ResultCheck& check) = 0;
  json_text::RowLimit text_limit;
  // Who wrote the statements execute runs (db/dialect.h); the user unless a call of the workspace says
  // otherwise, and the user again when the session goes back to the cache.
  SqlSource sql_source = SqlSource::User;
  // Splits a script with the engine's lexical rules.
  virtual std::vector<std::string> split(const std::string& script) const = 0;

  // Schema reading (see schema.cpp for the reply shapes). The object lists come whole (each table with
  // its row count, size, engine, collation and comment) or as names only: a server reads those from its
  // catalogue without opening every table, which on a database of thousands of tables is the
  // difference between milliseconds and seconds.
  enum class ObjectDetail { Full, Names };
  virtual Json schema_objects(const std::string& database, ObjectDetail detail) = 0;
  // The schema reader fills neutral structs; the replies are built from them in one place (columns.h).
  virtual TableShape read_table(const std::string& database, const std::string& table) = 0;
  virtual SchemaShape read_schema(const std::string& database) = 0;
  Json table_structure(const std::string& database, const std::string& table) {
    return table_structure_json(read_table(database, table));
  }
  Json full_schema(const std::string& database) { return full_schema_json(read_schema(database)); }
  virtual std::string view_ddl(const std::string& database, const std::string& view) = 0;
  virtual std::string routine_ddl(const std::string& database, const std::string& name, const std::string& type) = 0;
  // Saves the edited definition of a routine (`statements`, the designer's text) on an engine that replaces a
  // routine in place (CREATE OR REPLACE, keyed by its signature), as one unit: "" when saved, else why nothing
  // was changed. nullopt on an engine without such a road: the caller drops the routine and creates it.
  virtual std::optional<std::string> replace_routine(const std::string& database, const std::string& name,
                                                     const std::string& type,
                                                     const std::vector<std::string>& statements) {
    (void)database, (void)name, (void)type, (void)statements;
    return std::nullopt;
  }
  virtual Json explain(const std::string& database, const std::string& statement) = 0;

  // Reads every row of a table straight from the engine into `sink`, one row at a time (MariaDB
  // with mysql_use_result, SQLite step by step), so a table of any size never sits in memory.
  // `columns` (quoted here) chooses and orders the columns; empty means all of them.
  virtual void stream_table(const std::string& database, const std::string& table, RowSink& sink,
                            const std::vector<std::string>& columns = {}) {
    (void)database, (void)table, (void)sink, (void)columns;
    throw Unsupported("SQL dumps of " + engine() + " databases are not available yet");
  }

  // Every row of a table (of the `columns` chosen, or of those stream_table reads when none are) written as
  // CSV by the engine itself into `sink`, each value in the text stream_table hands over and a CSV
  // export writes (booleans 1 and 0, bytes as 0x and upper-case hex). False, before
  // anything reached the sink, when the engine has no such road or these columns cannot be written so:
  // the caller reads the rows itself.
  virtual bool copy_table_csv(const std::string& database, const std::string& table,
                              const std::vector<std::string>& columns, CsvRowSink& sink) {
    (void)database, (void)table, (void)columns, (void)sink;
    return false;
  }

  // Inserts rows of text values (nullopt: NULL) into `table` (unquoted; in the session's database)
  // inside the caller's open transaction, by a road of the engine's own that is faster than INSERT
  // statements (a prepared statement, COPY). `first_row` is the place of rows[0] among all the rows
  // handed over (from 0). Each value is taken as a text literal would be. False when the engine has no
  // such road, or these rows need INSERT statements (none of them was kept): the caller writes those. The road may take
  // the rows in before it has stored them: end_text_rows() ends it, and the failure of a row may be thrown here or
  // there. Throws as execute does, RowRefused when the failure belongs to one row it can name.
  virtual bool insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                                const std::vector<std::vector<std::optional<std::string>>>& rows,
                                std::size_t first_row) {
    (void)table, (void)columns, (void)rows, (void)first_row;
    return false;
  }
  // Ends the road after the last rows: with `keep`, waits until every row is stored (throws as
  // insert_text_rows does); without, drops what is under way and never throws.
  virtual void end_text_rows(bool keep) { (void)keep; }

  // Whether a transaction is open on the session: one the user began and has not ended yet, or one
  // that failed and waits for its ROLLBACK.
  virtual bool in_transaction() const { return false; }
};
using Session = SqlSession;

class SessionCache;

// A session on loan for one request. A pooled one goes back to the cache after its reset when released; a
// query tab's own session goes back as it is, its transaction and settings kept for the tab's next run.
class SessionLease {
 public:
  SessionLease(SessionCache* cache, std::string key, std::unique_ptr<Session> session, bool tab_session = false);
  SessionLease(SessionLease&&) = default;
  ~SessionLease();
  Session* operator->() { return session_.get(); }
  Session& operator*() { return *session_; }
  void discard() { discard_ = true; }

 private:
  SessionCache* cache_;
  std::string key_;
  std::unique_ptr<Session> session_;
  bool tab_session_ = false;
  bool discard_ = false;
};

// A query tab's session is gone: the server ended it (a restart, a killed backend), or it was closed after
// being left unused. Reported on the tab's next run; the run after that opens a new session.
struct TabSessionEnded : QueryFailed {
  explicit TabSessionEnded(const std::string& message) : QueryFailed(message) {}
};

// How long a query tab's session may stay unused before it is closed (rolling back what is open), and how
// many such sessions may be open at once.
struct TabSessionLimits {
  std::chrono::seconds idle{std::chrono::hours(8)};
  std::size_t max_open = 64;
};

class SessionCache {
 public:
  // `database` "" uses the profile's own database.
  SessionLease acquire(const Json& profile, const std::string& database);
  // A session of its own for one import job (ConnectionSpec::file_loader), closed when the lease ends.
  SessionLease acquire_loader(const Json& profile, const std::string& database);
  void give_back(const std::string& key, std::unique_ptr<Session> session);

  // The session of the query tab `tab` (its random id) for this profile and database, opened on first use
  // and kept between runs. One run at a time per session. Throws TabSessionEnded when the session the tab
  // had is gone.
  SessionLease acquire_tab(const std::string& tab, const Json& profile, const std::string& database);
  // Takes back a tab's session after a run; `lost` (the session can't serve again) closes it.
  void give_back_tab(const std::string& key, std::unique_ptr<Session> session, bool lost);
  // Closes every session of the tab (a session still running closes when its run ends); closing rolls
  // back an open transaction. Returns how many there were.
  std::size_t close_tab(const std::string& tab);
  void set_tab_limits(TabSessionLimits limits);

 private:
  struct Idle {
    std::unique_ptr<Session> session;
    std::chrono::steady_clock::time_point since;
  };
  struct TabEntry {
    std::unique_ptr<Session> session;  // null while a run has it
    bool busy = false;
    bool closing = false;
    std::chrono::steady_clock::time_point used;
  };
  // Moves the tab sessions left unused past the limit into `closed`, each noted in ended_.
  void sweep_tabs(std::chrono::steady_clock::time_point now, std::vector<std::unique_ptr<Session>>& closed);
  std::mutex mutex_;
  std::map<std::string, std::vector<Idle>> idle_;
  TabSessionLimits tab_limits_;
  std::map<std::string, TabEntry> tabs_;
  std::map<std::string, std::string> ended_;  // tab session key → why it ended, told on the tab's next run
};

std::unique_ptr<Session> open_session(const ConnectionSpec& spec, const std::string& database);

// POST /connections/test: opens the profile's engine, whatever its capability, and reads its version.
Json test_connection(const Json& profile);
// What a connection test answers: the server's version and, for an engine that is not SQL, the message
// the dialog shows ("Connection OK! (Redis 7.2.4)").
Json connection_ok(DbConnection& session);

// Upper-case base of a declared type: "varchar(64)" → "VARCHAR", "unsigned big int" → "UNSIGNED BIG INT".
std::string base_type(const std::string& declared);
std::string lower_text(std::string text);

// Rows the service makes up itself (SHOW … answers, maintenance reports), every value as text.
StatementResult made_up_rows(const std::vector<std::string>& columns, const std::vector<std::vector<Json>>& values);

// SHOW [FULL] TABLES [LIKE pattern] answered as MySQL answers it, whatever the engine: the column
// `Tables_in_<schema>` (` (<pattern>)` added after a LIKE) and, with FULL, `Table_type` ("BASE TABLE"
// or "VIEW"), one row per table in the order given.
struct ListedTable {
  std::string name;
  bool view = false;
};
StatementResult table_list_rows(const std::string& schema, const std::string& pattern, bool full,
                                const std::vector<ListedTable>& tables);

}  // namespace zorva
