#include "jobs/import_job.h"

#include "common/base64.h"
#include "common/hex.h"
#include "db/engine.h"
#include "db/value.h"
#include "jobs/execute_sql_job.h"
#include "jobs/import_readers.h"
#include "jobs/spool.h"
#include "sql/literals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zorva {

namespace {

// Rows per INSERT statement, and a byte size at which one is closed early; an engine's own road takes
// larger batches (still bounded, so memory does not follow the file).
constexpr std::size_t kBatchRows = 500;
constexpr std::size_t kBatchBytes = 512 * 1024;
constexpr std::size_t kFastBatchRows = 10000;
constexpr std::size_t kFastBatchBytes = 4 * 1024 * 1024;

// Batches handed from the thread that reads the file to the one that inserts them, at most `capacity`
// waiting. The reader ends with close() or fail(); the inserter's way out (an error, a stop) cancels the
// pipe, which ends the reader at its next push or budget check.
template <typename Batch>
class BatchPipe {
 public:
  explicit BatchPipe(std::size_t capacity) : capacity_(capacity) {}
  struct Cancelled {};
  void push(Batch&& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || queue_.size() < capacity_; });
    if (cancelled_) throw Cancelled{};
    queue_.push_back(std::move(batch));
    changed_.notify_all();
  }
  void check_open() {
    std::lock_guard lock(mutex_);
    if (cancelled_) throw Cancelled{};
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  void fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    closed_ = true;
    changed_.notify_all();
  }
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    queue_.clear();
    changed_.notify_all();
  }
  // The next batch; none once the reader has ended; rethrows the reader's failure.
  std::optional<Batch> pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (!queue_.empty()) {
      Batch batch = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();
      return batch;
    }
    if (error_) {
      try {
        std::rethrow_exception(error_);
      } catch (const Cancelled&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> queue_;
  bool closed_ = false, cancelled_ = false;
  std::exception_ptr error_;
};

std::string plural(std::int64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::size_t file_size(const ImportRequest& request) {
  return request.file ? static_cast<std::size_t>(request.file->size()) : request.content.size();
}

// A file that is read whole (xlsx, json, sql): no larger than the largest the import call takes (the
// budget of a file too large to expand).
std::string read_whole(const OpenedFile& file) {
  const std::size_t limit = import_value_budget(SIZE_MAX);
  std::string content;
  char block[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(file.fd(), block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("The file cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    at += n;
    content.append(block, static_cast<std::size_t>(n));
    if (content.size() > limit)
      throw std::runtime_error("The file is larger than an import takes (" + std::to_string(limit >> 20) + " MB)");
  }
  return content;
}

importing::ReadLimits read_limits(Job& job, const ImportRequest& request) {
  importing::ReadLimits limits;
  limits.max_bytes = import_value_budget(file_size(request));
  limits.check = [&job] { job.checkpoint(); };
  return limits;
}

bool delimited(const ImportRequest& request) { return request.format == "csv" || request.format == "txt"; }
char separator_of(const ImportRequest& request) { return request.format == "txt" ? '\t' : ','; }

importing::Sheet read_sheet(Job& job, const ImportRequest& request, std::string_view content) {
  const importing::ReadLimits limits = read_limits(job, request);
  if (request.format == "xlsx") return importing::read_xlsx(content, limits);
  const std::string text = importing::as_utf8(content);
  return importing::read_json(text, limits);
}

// Whether a column of this declared type stores bytes: bytea, BINARY, VARBINARY and the BLOBs, read by
// SQLite's affinity rules (INT, then CHAR, CLOB or TEXT decide before BLOB: BLOB SUB_TYPE TEXT is text).
bool binary_type(const std::string& declared) {
  const std::string type = lower_text(declared);
  const auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
  if (has("int") || has("char") || has("clob") || has("text")) return false;
  const std::string base = type.substr(0, type.find_first_of(" ("));
  return has("blob") || base == "bytea" || base == "binary" || base == "varbinary";
}

// Which of the file's columns land in a column of bytes: their values are the 0x… form an export writes
// (else the text's own bytes). Names are matched as written, else regardless of case.
std::vector<bool> binary_columns(Session& session, const ImportRequest& request,
                                 const std::vector<std::string>& headers) {
  std::vector<bool> binary(headers.size(), false);
  const TableShape shape = session.read_table(request.database, request.table);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const ColumnShape* match = nullptr;
    for (const auto& column : shape.columns) {
      if (column.name == headers[i]) {
        match = &column;
        break;
      }
      if (!match && lower_text(column.name) == lower_text(headers[i])) match = &column;
    }
    binary[i] = match && binary_type(match->type);
  }
  return binary;
}

// A binary column's value in the 0x… form as its bytes; any other value stays as it is.
void to_bytes(importing::Cell& cell) {
  if (!cell || cell->size() < 2 || (*cell)[0] != '0' || ((*cell)[1] != 'x' && (*cell)[1] != 'X')) return;
  if (auto bytes = decode_hex(std::string_view(*cell).substr(2))) cell = std::move(*bytes);
}

// A script sent in the call is cut at once; a file is read a block at a time, as Execute SQL File reads
// it, so memory holds a block and the statement under way. Either lands whole or not at all.
void import_sql(Job& job, Session& session, std::string_view content, const OpenedFile* file) {
  ExecuteSqlOptions options;
  options.continue_on_error = false;
  std::int64_t errors = 0;
  if (!file) {
    const std::string text = importing::as_utf8(content);
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) throw std::runtime_error("The SQL file is empty");
    errors = run_sql_script(job, session, text, options);
  } else {
    // Read as the other imports read text: UTF-8, or Windows-1252 when the file is not UTF-8.
    options.encoding = importing::file_encoding(file->fd()) == importing::TextEncoding::Utf8 ? "utf-8" : "windows-1252";
    errors = run_sql_file(job, session, *file, options);
    if (job.counter("queries") == 0) throw std::runtime_error("The SQL file is empty");
  }
  job.set_message(errors ? "Import finished with errors" : "Import completed");
}

using Row = std::vector<importing::Cell>;
using Batch = std::vector<Row>;

// The file of a table import and its two readings. csv and txt are read twice and never held: once to
// check the whole file and guess the column types, once more to insert it batch by batch; from a file,
// a block at a time. json and xlsx are read whole, and their rows kept from the first reading.
class ImportSource {
 public:
  ImportSource(Job& job, const ImportRequest& request)
      : request_(request), file_(request.file.get()), limits_(read_limits(job, request)), content_(request.content) {
    if (file_ && !delimited(request_)) {
      loaded_ = read_whole(*file_);
      content_ = loaded_;
    }
    if (!file_ && delimited(request_)) text_ = importing::utf8_view(content_, converted_);
  }

  // The first reading: headers, the row count, and the column types when a new table is made.
  void read_first(Job& job) {
    try {
      if (delimited(request_)) {
        const auto count = [this](Row& row) {
          if (inference) inference->add(row);
          ++total;
        };
        const auto headers = [this](const std::vector<std::string>& names) {
          if (request_.create_new_table) inference.emplace(names);
        };
        sheet = file_ ? importing::scan_delimited_file(file_->fd(), separator_of(request_), limits_, count, headers,
                                                       &encoding_)
                      : importing::scan_delimited(text_, separator_of(request_), limits_, count, false, headers);
      } else {
        sheet = read_sheet(job, request_, content_);
        total = static_cast<std::int64_t>(sheet.rows.size());
      }
    } catch (const importing::ImportError& e) {
      job.log(std::string("[ERR] ") + e.what());
      throw std::runtime_error(e.what());
    }
    if (request_.create_new_table && !inference) {
      inference.emplace(sheet.headers);
      for (const auto& row : sheet.rows) inference->add(row);
    }
  }

  // The second reading of a delimited file, each row to `add`; `check` is asked between blocks.
  void read_again(const importing::RowSink& add, std::function<void()> check) {
    importing::ReadLimits limits = limits_;
    limits.check = std::move(check);
    if (file_)
      importing::scan_delimited_file(file_->fd(), separator_of(request_), limits, add, nullptr, &encoding_);
    else
      importing::scan_delimited(text_, separator_of(request_), limits, add);
  }

  importing::Sheet sheet;
  std::optional<importing::ColumnInference> inference;
  std::int64_t total = 0;

 private:
  const ImportRequest& request_;
  const OpenedFile* file_;
  importing::ReadLimits limits_;
  std::string loaded_, converted_;
  std::string_view content_, text_;
  importing::TextEncoding encoding_ = importing::TextEncoding::Unknown;
};

// Makes the new table from the first reading's guesses; its key is the column the guesses name.
void create_table(Job& job, Session& session, const SqlDialect& dialect, const std::string& table,
                  ImportSource& source) {
  const auto& headers = source.sheet.headers;
  const auto guesses = source.inference->guesses();
  std::string ddl = "CREATE TABLE " + table + " (";
  for (size_t i = 0; i < headers.size(); ++i)
    ddl +=
        (i ? ", " : "") + dialect.quote_name(headers[i]) + " " + importing::column_type(guesses[i], session.engine());
  const auto key = source.inference->key();
  if (key) ddl += ", PRIMARY KEY (" + dialect.quote_name(headers[*key]) + ")";
  ddl += ")";
  try {
    session.execute(ddl);
  } catch (const std::exception& e) {
    job.log(std::string("[ERR] The table cannot be created: ") + e.what());
    throw std::runtime_error(std::string("The table cannot be created: ") + e.what());
  }
  job.log("[IMP] Created table " + table + (key ? " with the primary key " + dialect.quote_name(headers[*key]) : ""));
}

// Writes batches of rows into the table inside the import's transaction, and keeps the job's progress.
// A batch goes in by the engine's own fast road when it takes it, else as INSERTs of many rows each.
class RowWriter {
 public:
  RowWriter(Job& job, Session& session, const SqlDialect& dialect, const ImportRequest& request,
            const std::vector<std::string>& headers, std::vector<bool> binary, std::int64_t total)
      : job_(job),
        session_(session),
        dialect_(dialect),
        request_(request),
        headers_(headers),
        binary_(std::move(binary)),
        total_(total),
        // Bytes go in as binary literals of INSERT statements: the engines' own roads take text.
        any_binary_(std::find(binary_.begin(), binary_.end(), true) != binary_.end()) {
    head_ = "INSERT INTO " + dialect_.quote_name(request_.table) + " (";
    for (size_t i = 0; i < headers_.size(); ++i) head_ += (i ? ", " : "") + dialect_.quote_name(headers_[i]);
    head_ += ") VALUES ";
  }

  // How many rows, and about how many bytes, a batch holds: read by the thread that cuts them, and
  // larger once the engine's own road took a batch.
  std::atomic<std::size_t> batch_rows{kBatchRows}, batch_bytes{kBatchBytes};

  void write(Batch& batch) {
    if (batch.empty()) return;
    job_.checkpoint();
    const auto rows = static_cast<std::int64_t>(batch.size());
    try {
      store(batch);
    } catch (const JobStopped&) {
      throw;
    } catch (const std::exception& e) {
      fail(e, done_, rows);
    }
    done_ += rows;
    job_.set_rows(done_, total_);
    job_.set_counter("processed", done_);
    job_.set_percent(total_ ? 99.0 * static_cast<double>(done_) / static_cast<double>(total_) : 99.0);
  }

  // Waits until the engine's road stored every row it took.
  void finish() {
    try {
      session_.end_text_rows(true);
    } catch (const std::exception& e) {
      fail(e, 0, done_);
    }
  }

  std::int64_t done() const { return done_; }

 private:
  void store(Batch& batch) {
    if (any_binary_)
      for (auto& row : batch)
        for (std::size_t c = 0; c < row.size() && c < binary_.size(); ++c)
          if (binary_[c]) to_bytes(row[c]);
    if (!any_binary_ && session_.insert_text_rows(request_.table, headers_, batch, static_cast<std::size_t>(done_))) {
      batch_rows = kFastBatchRows;
      batch_bytes = kFastBatchBytes;
      return;
    }
    // As INSERT statements, each of at most kBatchRows rows and about kBatchBytes.
    std::string statement;
    for (std::size_t r = 0; r < batch.size(); ++r) {
      statement += statement.empty() ? head_ + "(" : ", (";
      const auto& row = batch[r];
      for (size_t c = 0; c < headers_.size(); ++c) {
        if (c) statement += ", ";
        if (c >= row.size() || !row[c])
          statement += "NULL";
        else if (binary_[c])
          statement += dialect_.binary_literal(encode_binary(*row[c]).get<std::string>().substr(2));
        else
          dialect_.append_text_literal(statement, *row[c]);
      }
      statement += ')';
      if ((r + 1) % kBatchRows == 0 || statement.size() >= kBatchBytes || r + 1 == batch.size()) {
        session_.execute(statement);
        statement.clear();
      }
    }
  }

  // A failure of rows `first`.. (`rows` of them) as the user reads it: the row itself when the engine
  // named it, else the rows it came with.
  [[noreturn]] void fail(const std::exception& e, std::int64_t first, std::int64_t rows) {
    const auto* refused = dynamic_cast<const RowRefused*>(&e);
    const std::string where = refused     ? "Row " + std::to_string(refused->index + 1)
                              : rows == 1 ? "Row " + std::to_string(first + 1)
                                          : "Rows " + std::to_string(first + 1) + "-" + std::to_string(first + rows);
    job_.set_counter("errorsCount", 1);
    job_.log("[ERR] " + where + ": " + e.what());
    throw std::runtime_error(where + ": " + e.what());
  }

  Job& job_;
  Session& session_;
  const SqlDialect& dialect_;
  const ImportRequest& request_;
  const std::vector<std::string>& headers_;
  std::vector<bool> binary_;
  std::int64_t total_;
  bool any_binary_;
  std::string head_;
  std::int64_t done_ = 0;
};

// Cuts rows into batches by the writer's count and bytes, handing each full one to `full`.
class BatchCutter {
 public:
  BatchCutter(const RowWriter& writer, std::function<void(Batch&&)> full) : writer_(writer), full_(std::move(full)) {}
  void add(Row& row) {
    for (const auto& cell : row) bytes_ += (cell ? cell->size() : 0) + 8;
    batch_.push_back(std::move(row));
    if (batch_.size() >= writer_.batch_rows || bytes_ >= writer_.batch_bytes) flush();
  }
  void flush() {
    if (batch_.empty()) return;
    full_(std::move(batch_));
    batch_ = {};
    bytes_ = 0;
  }

 private:
  const RowWriter& writer_;
  std::function<void(Batch&&)> full_;
  Batch batch_;
  std::size_t bytes_ = 0;
};

// The rows to the writer. A delimited file is read the second time on a thread of its own, so the next
// batch is read while the engine takes the last one; at most two batches wait between them.
void write_rows(ImportSource& source, bool delimited_file, RowWriter& writer) {
  if (!delimited_file) {
    BatchCutter cutter(writer, [&writer](Batch&& full) { writer.write(full); });
    for (auto& row : source.sheet.rows) cutter.add(row);
    cutter.flush();
    return;
  }
  BatchPipe<Batch> pipe(2);
  std::thread reader([&] {
    try {
      BatchCutter cutter(writer, [&pipe](Batch&& full) { pipe.push(std::move(full)); });
      source.read_again([&cutter](Row& row) { cutter.add(row); }, [&pipe] { pipe.check_open(); });
      cutter.flush();
      pipe.close();
    } catch (...) {
      pipe.fail(std::current_exception());
    }
  });
  try {
    while (auto batch = pipe.pop()) writer.write(*batch);
  } catch (...) {
    pipe.cancel();
    reader.join();
    throw;
  }
  reader.join();
}

// Puts the target back as it was after a stop or a failure: the transaction rolled back, a table the
// import made dropped.
void undo_import(Job& job, Session& session, const SqlDialect& dialect, const std::string& table, bool created,
                 const std::string& why) {
  session.end_text_rows(false);
  try {
    session.execute("ROLLBACK");
    if (!dialect.end_batch().empty()) session.execute(dialect.end_batch());
  } catch (...) {
  }
  if (created) {
    try {
      session.execute("DROP TABLE " + table);
      job.log("[IMP] " + why + ": rolled back, no row was imported and the new table was removed");
      return;
    } catch (...) {
    }
  }
  job.log("[IMP] " + why + ": rolled back, no row was imported");
}

// A csv, txt, json or xlsx file into a new or an existing table, in one transaction.
void import_table(Job& job, SessionCache& sessions, const ImportRequest& request) {
  ImportSource source(job, request);
  source.read_first(job);
  const auto& headers = source.sheet.headers;
  for (const auto& note : source.sheet.notes) job.log("[IMP] " + note);
  job.log("[IMP] " + plural(source.total, "row") + " and " +
          plural(static_cast<std::int64_t>(headers.size()), "column") + " read from the file");
  job.set_table(request.table);
  job.set_rows(0, source.total);
  job.set_counter("processed", 0);
  job.set_counter("errorsCount", 0);

  job.set_message("Connecting...");
  auto session = sessions.acquire_loader(request.connection, request.database);
  const SqlDialect& dialect = dialect_of(*session);
  const std::string table = dialect.quote_name(request.table);
  if (request.create_new_table) create_table(job, *session, dialect, table, source);
  const bool created = request.create_new_table;
  RowWriter writer(job, *session, dialect, request, headers,
                   created ? std::vector<bool>(headers.size(), false) : binary_columns(*session, request, headers),
                   source.total);

  session->execute(dialect.begin_batch());
  try {
    write_rows(source, delimited(request), writer);
    writer.finish();
    job.set_message("Committing...");
    session->execute("COMMIT");
    if (!dialect.end_batch().empty()) session->execute(dialect.end_batch());
  } catch (const JobStopped&) {
    undo_import(job, *session, dialect, table, created, "Stopped");
    throw;
  } catch (const std::exception&) {
    undo_import(job, *session, dialect, table, created, "Failed");
    throw;
  }
  job.log("[IMP] Imported " + plural(writer.done(), "row") + " into " + table);
  job.set_message("Import completed");
}

}  // namespace

std::size_t import_value_budget(std::size_t file_bytes) {
  // The largest file the import call takes: its body limit (ZORVA_MAX_BODY_BYTES, 512 MiB unless set),
  // the size of an upload.
  std::size_t body_limit = 512ull * 1024 * 1024;
  if (const char* set = std::getenv("ZORVA_MAX_BODY_BYTES"); set && *set) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(set, &end, 10);
    if (end && *end == '\0' && value > 0) body_limit = static_cast<std::size_t>(value);
  }
  const std::size_t largest_file = body_limit;
  // A text file's values are never larger than the file; a packed one (xlsx) may be larger, up to 64
  // times its size, at least 64 MiB, and never more than the largest text file the call would take.
  const std::size_t expanded =
      std::max<std::size_t>(64ull * 1024 * 1024, file_bytes > SIZE_MAX / 64 ? SIZE_MAX : file_bytes * 64);
  return std::min(expanded, std::max<std::size_t>(largest_file, 1));
}

ImportRequest parse_import_request(const Json& body, std::shared_ptr<SpoolFile> upload) {
  ImportRequest request;
  request.connection = object_field(body, "connection");
  request.database = text_field(body, "database");
  request.table = text_field(body, "table");
  request.format = text_field(body, "format", "csv");
  std::transform(request.format.begin(), request.format.end(), request.format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (request.format == "xls") request.format = "xlsx";
  request.is_sql_file = bool_field(body, "isSqlFile", false);
  request.create_new_table = bool_field(body, "createNewTable", false);
  if (request.is_sql_file) request.format = "sql";
  if (request.connection.empty()) throw BadRequest("connection is required");
  static const std::vector<std::string> formats = {"sql", "xlsx", "csv", "txt", "json"};
  if (std::find(formats.begin(), formats.end(), request.format) == formats.end())
    throw BadRequest("Unsupported import format: " + request.format + " (use xlsx, csv, txt, json or sql)");
  if (upload) {
    request.upload = std::move(upload);
    request.file = open_own_file(request.upload->path());
  } else if (const auto path = body.find("filePath"); path != body.end() && !path->is_null()) {
    if (!path->is_string()) throw BadRequest("filePath must be text");
    request.file = open_named_file(path->get<std::string>(), "filePath");
    // Refused before any of it is read: no import takes a file larger than the call would.
    const std::size_t largest = import_value_budget(SIZE_MAX);
    if (file_size(request) > largest)
      throw BadRequest("The file is larger than an import takes (" + std::to_string(largest >> 20) + " MB)");
  } else {
    // The file's text is read where it lies in the body (it may be hundreds of MB), not copied first.
    const auto field = body.find("contentBase64");
    if (field == body.end() || field->is_null() || (field->is_string() && field->get_ref<const std::string&>().empty()))
      throw BadRequest("The file is empty");
    if (!field->is_string()) throw BadRequest("contentBase64 must be text");
    auto decoded = decode_base64(field->get_ref<const std::string&>());
    if (!decoded) throw BadRequest("contentBase64 is not valid Base64");
    request.content = std::move(*decoded);
  }
  if (file_size(request) == 0) throw BadRequest("The file is empty");
  if (request.format != "sql") {
    auto trimmed = request.table;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    request.table = trimmed;
    if (request.table.empty())
      throw BadRequest(request.create_new_table ? "Please enter a name for the new table"
                                                : "Please select a target table");
    if (request.table.size() > 64) throw BadRequest("The table name is longer than 64 characters");
  }
  connection_spec(request.connection);
  return request;
}

void run_import(Job& job, SessionCache& sessions, const ImportRequest& request) {
  job.set_message("Reading the file...");
  job.log("[IMP] Import of a " + request.format + " file (" +
          plural(static_cast<std::int64_t>(file_size(request)), "byte") + ")" +
          (request.format == "sql" ? "" : " into " + request.table));
  if (request.format == "sql") {
    job.set_message("Connecting...");
    auto session = sessions.acquire(request.connection, request.database);
    import_sql(job, *session, request.content, request.file.get());
  } else {
    import_table(job, sessions, request);
  }
  job.complete(std::nullopt);
}

}  // namespace zorva
