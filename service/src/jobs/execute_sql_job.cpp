#include "jobs/execute_sql_job.h"

#include "db/dialect.h"
#include "db/engine.h"
#include "jobs/import_readers.h"
#include "jobs/spool.h"
#include "sql/lexer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace zorva {

namespace {

constexpr int kStatementErrorsShown = 50;

std::string excerpt(const std::string& statement) {
  std::string out;
  for (char c : statement.substr(0, 120)) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  if (statement.size() > 120) out += "...";
  return out;
}

std::string plural(std::int64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

namespace {

// Where a script's statements come from: cut from a text at once, or from a file as it is read.
class StatementSource {
 public:
  virtual ~StatementSource() = default;
  // The next statement; false at the end of the script.
  virtual bool next(std::string& statement) = 0;
  // How far through the script the reading is, 0..1.
  virtual double done() const = 0;
};

class TextSource : public StatementSource {
 public:
  explicit TextSource(std::vector<std::string> statements) : statements_(std::move(statements)) {}
  bool next(std::string& statement) override {
    if (at_ >= statements_.size()) return false;
    statement = std::move(statements_[at_++]);
    return true;
  }
  double done() const override {
    return statements_.empty() ? 1.0 : static_cast<double>(at_) / static_cast<double>(statements_.size());
  }
  std::size_t size() const { return statements_.size(); }

 private:
  std::vector<std::string> statements_;
  std::size_t at_ = 0;
};

// A file read a block at a time, decoded and cut into statements as it arrives. Counts the bytes read
// of the whole (the job's progress).
class FileSource : public StatementSource {
 public:
  FileSource(Job& job, const OpenedFile& file, const std::string& encoding, sql::Dialect dialect)
      : job_(job), decoder_(encoding), splitter_(dialect), fd_(file.fd()) {
    total_ = static_cast<std::int64_t>(file.size());
    job_.set_counter("bytesTotal", total_);
    job_.set_counter("bytesRead", 0);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool next(std::string& statement) override {
    while (ready_.empty()) {
      if (ended_) return false;
      read_block();
    }
    statement = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }
  double done() const override { return total_ > 0 ? static_cast<double>(read_) / static_cast<double>(total_) : 1.0; }
  std::int64_t total() const { return total_; }
  std::size_t replaced() const { return decoder_.replaced(); }

 private:
  // A statement longer than this is refused rather than held: a script is cut where the engine would
  // cut it, and no engine here takes one statement this long.
  static constexpr std::size_t kLongestStatement = 256u * 1024 * 1024;
  static constexpr std::size_t kBlock = 128 * 1024;

  void read_block() {
    job_.checkpoint();
    block_.resize(kBlock);
    ssize_t n;
    do {
      n = ::pread(fd_, block_.data(), block_.size(), static_cast<off_t>(read_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw std::runtime_error(std::string("The file cannot be read: ") + std::strerror(errno));
    text_.clear();
    if (n == 0) {
      decoder_.finish(text_);
      splitter_.feed(text_);
      splitter_.finish();
      ended_ = true;
    } else {
      read_ += n;
      job_.set_counter("bytesRead", read_);
      decoder_.feed(std::string_view(block_.data(), static_cast<std::size_t>(n)), text_);
      splitter_.feed(text_);
      if (splitter_.pending() > kLongestStatement)
        throw std::runtime_error("A statement near byte " + std::to_string(read_) + " is longer than " +
                                 std::to_string(kLongestStatement >> 20) +
                                 " MB; is a quote or a comment left open, or a DELIMITER line missing?");
    }
    for (auto& s : splitter_.take()) ready_.push_back(std::move(s));
  }

  Job& job_;
  importing::TextDecoder decoder_;
  sql::ScriptSplitter splitter_;
  int fd_ = -1;
  std::int64_t total_ = 0;
  std::int64_t read_ = 0;
  bool ended_ = false;
  std::vector<char> block_;
  std::string text_;
  std::deque<std::string> ready_;
};

std::int64_t run_statements(Job& job, Session& session, StatementSource& source, std::int64_t known_total,
                            const ExecuteSqlOptions& options);

}  // namespace

ExecuteSqlRequest parse_execute_sql_request(const Json& body, std::shared_ptr<SpoolFile> upload) {
  ExecuteSqlRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  if (request.connection.empty()) throw BadRequest("connection is required");
  auto empty_file = []() { return BadRequest("The SQL file is empty"); };
  if (upload) {
    request.upload = std::move(upload);
    request.file = open_own_file(request.upload->path());
    if (request.file->size() == 0) throw empty_file();
  } else if (const auto path = body.find("filePath"); path != body.end() && !path->is_null()) {
    if (!path->is_string()) throw BadRequest("filePath must be text");
    request.file = open_named_file(path->get<std::string>(), "filePath");
    if (request.file->size() == 0) throw empty_file();
  } else {
    request.sql = text_field(body, "sqlContent");
    std::string_view text = request.sql;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) throw empty_file();
  }
  if (body.contains("options") && body["options"].is_object()) {
    const Json& o = body["options"];
    auto flag = [&](const char* key, bool& target) {
      if (o.contains(key) && o[key].is_boolean()) target = o[key].get<bool>();
    };
    flag("continueOnError", request.options.continue_on_error);
    flag("runMultipleQueries", request.options.run_multiple_queries);
    flag("setAutocommitZero", request.options.set_autocommit_zero);
    if (o.contains("encoding") && o["encoding"].is_string())
      request.options.encoding = o["encoding"].get<std::string>();
  }
  if (request.file) {
    try {
      importing::TextDecoder check(request.options.encoding);
    } catch (const importing::ImportError& e) {
      throw BadRequest(e.what());
    }
  }
  connection_spec(request.connection);
  return request;
}

std::int64_t run_sql_script(Job& job, Session& session, const std::string& script, const ExecuteSqlOptions& options) {
  const SqlDialect& dialect = dialect_of(session);
  std::string_view text = script;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);  // a byte-order mark left in the text
  TextSource source(sql::split_script(text, dialect.lexical()));
  const auto total = static_cast<std::int64_t>(source.size());
  job.set_counter("queries", total);
  if (total == 0) {
    job.set_counter("processed", 0);
    job.set_counter("errorsCount", 0);
    job.log("[SQL] The file holds no statements");
    return 0;
  }
  job.log("[SQL] " + plural(total, "statement") + " to run" +
          (options.set_autocommit_zero ? " in one transaction" : ""));
  return run_statements(job, session, source, total, options);
}

std::int64_t run_sql_file(Job& job, Session& session, const OpenedFile& file, const ExecuteSqlOptions& options) {
  const SqlDialect& dialect = dialect_of(session);
  FileSource source(job, file, options.encoding, dialect.lexical());
  job.set_counter("queries", 0);
  job.log("[SQL] Reading " + plural(source.total(), "byte") + " of script" +
          (options.set_autocommit_zero ? ", run in one transaction" : ""));
  const std::int64_t errors = run_statements(job, session, source, -1, options);
  if (source.replaced() > 0)
    job.log("[SQL] " + plural(static_cast<std::int64_t>(source.replaced()), "character") + " could not be read as " +
            options.encoding + " and became U+FFFD");
  return errors;
}

namespace {

// The statement loop. `known_total` is the number of statements when they were counted first, else -1
// (statements are counted as they are read).
std::int64_t run_statements(Job& job, Session& session, StatementSource& source, std::int64_t known_total,
                            const ExecuteSqlOptions& options) {
  const SqlDialect& dialect = dialect_of(session);
  job.set_counter("processed", 0);
  job.set_counter("errorsCount", 0);

  bool in_transaction = false;
  if (options.set_autocommit_zero) {
    session.execute(dialect.begin_batch());
    in_transaction = true;
  }
  auto roll_back = [&]() {
    if (!in_transaction) return;
    try {
      session.execute("ROLLBACK");
      if (!dialect.end_batch().empty()) session.execute(dialect.end_batch());
    } catch (...) {
    }
    in_transaction = false;
  };

  std::int64_t processed = 0;  // statements that ran without error
  std::int64_t errors = 0;
  std::int64_t index = 0;
  try {
    std::string statement;
    for (;;) {
      job.checkpoint();
      bool more = false;
      try {
        more = source.next(statement);
      } catch (const JobStopped&) {
        throw;
      } catch (const std::exception& e) {  // the file could not be read or cut further
        job.log(std::string("[ERR] ") + e.what());
        if (in_transaction) {
          roll_back();
          job.log("[ERR] Rolled back: no statement of this run was kept");
        } else {
          job.log("[ERR] Stopped after statement " + std::to_string(index) + "; the " + plural(processed, "statement") +
                  " that ran stay");
        }
        throw;
      }
      if (!more) break;
      ++index;
      if (known_total < 0) job.set_counter("queries", index);
      // PostgreSQL ends a whole transaction at its first error: each statement gets a savepoint so that
      // a failed one is undone alone and the run can go on.
      const bool savepoint = dialect.error_aborts_transaction() && in_transaction && options.continue_on_error;
      try {
        if (savepoint) session.execute("SAVEPOINT zorva_script");
        session.execute(statement);
        if (savepoint) session.execute("RELEASE SAVEPOINT zorva_script");
        ++processed;
        job.set_counter("processed", processed);
      } catch (const std::exception& e) {
        if (savepoint) {
          try {
            session.execute("ROLLBACK TO SAVEPOINT zorva_script");
            session.execute("RELEASE SAVEPOINT zorva_script");
          } catch (...) {
          }
        }
        ++errors;
        job.set_counter("errorsCount", errors);
        if (errors <= kStatementErrorsShown)
          job.log("[ERR] Statement " + std::to_string(index) + ": " + e.what() + " -- " + excerpt(statement));
        else if (errors == kStatementErrorsShown + 1)
          job.log("[ERR] More errors follow; only their count is kept");
        // A client's command (psql's \c db) stops the script even when it goes on after errors: what
        // follows was written for the database or file that command would have opened.
        if (!options.continue_on_error || dynamic_cast<const ClientCommandRefused*>(&e)) {
          if (in_transaction) {
            roll_back();
            job.log("[ERR] Rolled back: no statement of this run was kept" +
                    std::string(dialect.ddl_commits()
                                    ? " (statements that commit by themselves, such as CREATE or DROP, stay)"
                                    : ""));
          } else {
            job.log("[ERR] Stopped at statement " + std::to_string(index) + "; the " + plural(processed, "statement") +
                    " before it ran and stay");
          }
          throw std::runtime_error("Statement " + std::to_string(index) + " failed: " + e.what());
        }
      }
      job.set_percent(100.0 * source.done());
    }
  } catch (const JobStopped&) {
    if (in_transaction) {
      roll_back();
      job.log("[SQL] Stopped after statement " + std::to_string(index) +
              ": rolled back, no statement of this run was kept");
    } else {
      job.log("[SQL] Stopped after statement " + std::to_string(index) + "; the " + plural(processed, "statement") +
              " that ran stay");
    }
    throw;
  }

  if (in_transaction) {
    try {
      session.execute("COMMIT");
    } catch (const std::exception& e) {
      // A script that ended the transaction itself (COMMIT) leaves SQLite with none to commit.
      if (!dialect.no_transaction_to_commit(e.what())) {
        roll_back();
        throw std::runtime_error(std::string("The commit failed, nothing was kept: ") + e.what());
      }
    }
    if (!dialect.end_batch().empty()) session.execute(dialect.end_batch());
    job.log("[SQL] Committed");
  }
  if (known_total < 0 && index == 0) job.log("[SQL] The file holds no statements");
  if (errors > kStatementErrorsShown)
    job.log("[ERR] " + plural(errors - kStatementErrorsShown, "more error") + " not shown");
  job.log("[SQL] Finished: " + plural(processed, "statement") + " ran, " + plural(errors, "error"));
  return errors;
}

}  // namespace

void run_execute_sql(Job& job, SessionCache& sessions, const ExecuteSqlRequest& request) {
  job.set_message("Connecting...");
  auto session = sessions.acquire(request.connection, request.database);
  job.set_message("Running statements...");
  const std::int64_t errors = request.file ? run_sql_file(job, *session, *request.file, request.options)
                                           : run_sql_script(job, *session, request.sql, request.options);
  job.set_message(errors ? "Finished with errors" : "Finished");
  job.complete(std::nullopt);
}

}  // namespace zorva
