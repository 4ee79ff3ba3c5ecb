#pragma once
// The audit trail: every record goes to an in-memory list of recent records and, through a writer
// thread, to a daily JSON-lines file `audit-YYYY-MM-DD.log` (UTC date) in the audit folder. A file
// that would grow past the size limit is renamed `audit-YYYY-MM-DD.N.log` first. Recording never
// throws and never waits for the disk: a write failure prints one console line and the caller goes on.
//
// Other areas record with one line:
//   record_audit(context, {.category = "NOSQL", .action = "SET", .target = key, .connection =
//   connection_label(profile)});
#include "common/json.h"
#include "sql/lexer.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorva {

struct AuditEvent {
  std::string category{};  // QUERY, DDL, DANGER, SECURITY, CONNECTION, BACKUP, CACHE, NOSQL
  std::string action{};    // what was done, in a few words
  std::string query{};     // SQL that ran; its secrets are masked on recording
  std::string target{};    // the object acted upon
  std::string database{};
  std::string connection{};        // the connection's name (never its profile)
  std::string user{};              // empty: the account the service runs under
  std::string status = "SUCCESS";  // SUCCESS, BLOCKED or FAILED
  std::optional<double> duration_ms{};
  std::string details{};  // free text; the error of a failure
};

struct AuditOptions {
  std::filesystem::path folder;
  std::uintmax_t rotate_bytes = 10u * 1024u * 1024u;
  std::size_t recent_limit = 1000;
  std::string open_program = "xdg-open";  // started with the folder as its one argument
};

class AuditLog {
 public:
  explicit AuditLog(AuditOptions options);
  ~AuditLog();
  AuditLog(const AuditLog&) = delete;
  AuditLog& operator=(const AuditLog&) = delete;

  void record(AuditEvent event, sql::Dialect dialect = sql::Dialect::MySQL) noexcept;
  // A statement run for the user (see audit_statement below).
  void record_statement(const Json& profile, const std::string& database, const std::string& statement,
                        sql::Dialect dialect, bool ok, double ms, const std::string& details,
                        std::size_t index = 0) noexcept;
  void record_statement(const Json& profile, const std::string& database, const std::string& statement,
                        const std::vector<std::string>& words, sql::Dialect dialect, bool ok, double ms,
                        const std::string& details, std::size_t index = 0) noexcept;

  // Recent records, newest first: category compared without case ("" or ALL = any), search a plain
  // case-insensitive substring of action, query, database, connection, target, details or user.
  Json recent(const std::string& category, const std::string& search, std::size_t limit) const;
  // Empties the in-memory list (files stay) and records the clearing.
  void clear(const std::string& user);
  // Waits (up to two seconds) until what was recorded so far is written or has failed.
  void flush();

  // The audit files, newest change first: [{name, size, modifiedAt}].
  Json files();
  // The file of a plain name that the audit folder holds ("" = today's); nullopt for any other name.
  std::optional<std::filesystem::path> file_for_download(const std::string& name);
  const std::filesystem::path& folder() const { return options_.folder; }
  const std::string& open_program() const { return options_.open_program; }

  // "audit-YYYY-MM-DD.log" for an ISO 8601 timestamp's date.
  static std::string file_name_for(const std::string& iso_timestamp);
  static bool is_audit_file_name(const std::string& name);

 private:
  void load_current_file();
  void writer_loop();
  bool append(const std::string& file_name, const std::string& line);
  bool open_file(const std::string& file_name);
  void close_file();
  void push_recent(std::string line);

  AuditOptions options_;
  std::string id_prefix_;
  std::string default_user_;

  mutable std::mutex recent_mutex_;
  std::deque<std::string> recent_;  // JSON lines, as written to the file
  std::uint64_t sequence_ = 0;

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::condition_variable idle_cv_;
  std::deque<std::pair<std::string, std::string>> queue_;  // (file name, line)
  bool writing_ = false;
  bool waiting_ = false;  // the writer sleeps with nothing queued: the next record wakes it
  bool hurry_ = false;    // a flush waits: the writer stops gathering and writes at once
  bool stopping_ = false;
  bool failing_ = false;  // the last write failed (reported once until one succeeds)
  bool overflowing_ = false;
  // The file being written, kept open between batches while its name still names it (writer thread).
  int fd_ = -1;
  std::string fd_name_;
  std::uintmax_t fd_size_ = 0;
  dev_t fd_device_ = 0;
  ino_t fd_inode_ = 0;
  std::thread writer_;
};

// The name under which a profile appears in records (never any other field of it).
std::string connection_label(const Json& profile);

// The call areas' lines (defined with the call layer, api/audit_calls.cpp, which owns the context).
struct ServiceContext;

// One line for every area: a no-op while the service runs without an audit trail.
void record_audit(const ServiceContext& context, AuditEvent event, sql::Dialect dialect = sql::Dialect::MySQL) noexcept;

// A statement run for the user: QUERY, or DDL for CREATE/ALTER/DROP/TRUNCATE/RENAME/COMMENT; FAILED
// with the error. `index` is the statement's place in its script: past 200 statements, one record
// says the rest is not recorded one by one.
void audit_statement(const ServiceContext& context, const Json& profile, const std::string& database,
                     const std::string& statement, sql::Dialect dialect, bool ok, double ms, const std::string& details,
                     std::size_t index = 0) noexcept;

// The same for a caller that has read the statement's head already: `words` are its opening words
// (sql::statement_head with kAuditedStatementWords), so the statement is not lexed again here.
inline constexpr std::size_t kAuditedStatementWords = 6;
void audit_statement(const ServiceContext& context, const Json& profile, const std::string& database,
                     const std::string& statement, const std::vector<std::string>& words, sql::Dialect dialect, bool ok,
                     double ms, const std::string& details, std::size_t index = 0) noexcept;

}  // namespace zorva
