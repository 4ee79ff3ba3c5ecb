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

using sql::quote_ident;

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
  const OpenedFile* file = request.file.get();
  job.set_message("Reading the file...");
  job.log("[IMP] Import of a " + request.format + " file (" +
          plural(static_cast<std::int64_t>(file_size(request)), "byte") + ")" +
          (request.format == "sql" ? "" : " into " + request.table));

  if (request.format == "sql") {
    job.set_message("Connecting...");
    auto session = sessions.acquire(request.connection, request.database);
    import_sql(job, *session, request.content, file);
    job.complete(std::nullopt);
    return;
  }

  // csv and txt are read twice and never held: once to check the whole file and guess the column types,
  // once more to insert it batch by batch; from a file, a block at a time. json and xlsx are read whole.
  std::string loaded;
  std::string_view content = request.content;
  if (file && !delimited(request)) {
    loaded = read_whole(*file);
    content = loaded;
  }

  importing::Sheet sheet;
  std::string converted;
  std::string_view text;
  std::optional<importing::ColumnInference> inference;
  std::int64_t total = 0;
  const importing::ReadLimits limits = read_limits(job, request);
  importing::TextEncoding encoding = importing::TextEncoding::Unknown;
  // One reading of a delimited file or text, each row to `on_row`.
  auto scan = [&](const importing::RowSink& on_row, const importing::HeaderSink& on_header) {
    if (file)
      return importing::scan_delimited_file(file->fd(), separator_of(request), limits, on_row, on_header, &encoding);
    return importing::scan_delimited(text, separator_of(request), limits, on_row, false, on_header);
  };
  try {
    if (delimited(request)) {
      if (!file) text = importing::utf8_view(content, converted);
      sheet = scan(
          [&](std::vector<importing::Cell>& row) {
            if (inference) inference->add(row);
            ++total;
          },
          [&](const std::vector<std::string>& headers) {
            if (request.create_new_table) inference.emplace(headers);
          });
    } else {
      sheet = read_sheet(job, request, content);
      total = static_cast<std::int64_t>(sheet.rows.size());
    }
  } catch (const importing::ImportError& e) {
    job.log(std::string("[ERR] ") + e.what());
    throw std::runtime_error(e.what());
  }
  for (const auto& note : sheet.notes) job.log("[IMP] " + note);
  job.log("[IMP] " + plural(total, "row") + " and " +
          plural(static_cast<std::int64_t>(sheet.headers.size()), "column") + " read from the file");
  job.set_table(request.table);
  job.set_rows(0, total);
  job.set_counter("processed", 0);
  job.set_counter("errorsCount", 0);

  job.set_message("Connecting...");
  auto session = sessions.acquire(request.connection, request.database);
  const std::string engine = session->engine();
  const SqlDialect& dialect = dialect_of(*session);
  const std::string table = quote_ident(request.table);

  bool created = false;
  if (request.create_new_table) {
    if (!inference) {
      inference.emplace(sheet.headers);
      for (const auto& row : sheet.rows) inference->add(row);
    }
    const auto guesses = inference->guesses();
    std::string ddl = "CREATE TABLE " + table + " (";
    for (size_t i = 0; i < sheet.headers.size(); ++i)
      ddl += (i ? ", " : "") + quote_ident(sheet.headers[i]) + " " + importing::column_type(guesses[i], engine);
    const auto key = inference->key();
    if (key) ddl += ", PRIMARY KEY (" + quote_ident(sheet.headers[*key]) + ")";
    ddl += ")";
    try {
      session->execute(ddl);
    } catch (const std::exception& e) {
      job.log(std::string("[ERR] The table cannot be created: ") + e.what());
      throw std::runtime_error(std::string("The table cannot be created: ") + e.what());
    }
    created = true;
    job.log("[IMP] Created table " + table + (key ? " with the primary key " + quote_ident(sheet.headers[*key]) : ""));
  }

  const std::vector<bool> binary =
      created ? std::vector<bool>(sheet.headers.size(), false) : binary_columns(*session, request, sheet.headers);
  // Bytes go in as binary literals of INSERT statements: the engines' own roads take text.
  const bool any_binary = std::find(binary.begin(), binary.end(), true) != binary.end();

  std::string head = "INSERT INTO " + table + " (";
  for (size_t i = 0; i < sheet.headers.size(); ++i) head += (i ? ", " : "") + quote_ident(sheet.headers[i]);
  head += ") VALUES ";

  auto undo = [&](const std::string& why) {
    session->end_text_rows(false);
    try {
      session->execute("ROLLBACK");
      if (!dialect.end_batch().empty()) session->execute(dialect.end_batch());
    } catch (...) {
    }
    if (created) {
      try {
        session->execute("DROP TABLE " + table);
        job.log("[IMP] " + why + ": rolled back, no row was imported and the new table was removed");
        return;
      } catch (...) {
      }
    }
    job.log("[IMP] " + why + ": rolled back, no row was imported");
  };

  session->execute(dialect.begin_batch());
  std::int64_t done = 0;
  try {
    // A batch of rows, bounded by count and bytes, goes in by the engine's own fast road when it has
    // one, else as one INSERT of many rows.
    using Batch = std::vector<std::vector<importing::Cell>>;
    std::int64_t batch_first = 0;
    std::string statement;
    bool fast = !any_binary;  // until the engine says it has no road of its own
    // Read by the reader thread as it cuts batches; the fast road's larger sizes once it is known.
    std::atomic<std::size_t> batch_rows{kBatchRows}, batch_limit{kBatchBytes};
    auto insert_batch = [&](Batch& batch) {
      if (any_binary)
        for (auto& row : batch)
          for (std::size_t c = 0; c < row.size() && c < binary.size(); ++c)
            if (binary[c]) to_bytes(row[c]);
      if (fast && session->insert_text_rows(request.table, sheet.headers, batch, static_cast<std::size_t>(done))) {
        batch_rows = kFastBatchRows;
        batch_limit = kFastBatchBytes;
        return;
      }
      fast = false;
      statement = head;
      for (std::size_t r = 0; r < batch.size(); ++r) {
        statement += r ? ", (" : "(";
        for (size_t c = 0; c < sheet.headers.size(); ++c) {
          if (c) statement += ", ";
          const auto& row = batch[r];
          if (c >= row.size() || !row[c])
            statement += "NULL";
          else if (binary[c])
            statement += dialect.binary_literal(encode_binary(*row[c]).get<std::string>().substr(2));
          else
            dialect.append_text_literal(statement, *row[c]);
        }
        statement += ')';
      }
      session->execute(statement);
    };
    // A failure of rows `first`.. (`rows` of them) as the user reads it: the row itself when the engine
    // named it, else the rows it came with.
    auto fail = [&](const std::exception& e, std::int64_t first, std::int64_t rows) {
      const auto* refused = dynamic_cast<const RowRefused*>(&e);
      const std::string where = refused     ? "Row " + std::to_string(refused->index + 1)
                                : rows == 1 ? "Row " + std::to_string(first + 1)
                                            : "Rows " + std::to_string(first + 1) + "-" + std::to_string(first + rows);
      job.set_counter("errorsCount", 1);
      job.log("[ERR] " + where + ": " + e.what());
      throw std::runtime_error(where + ": " + e.what());
    };
    auto insert = [&](Batch& batch) {
      if (batch.empty()) return;
      job.checkpoint();
      const auto rows = static_cast<std::int64_t>(batch.size());
      try {
        insert_batch(batch);
      } catch (const JobStopped&) {
        throw;
      } catch (const std::exception& e) {
        fail(e, batch_first, rows);
      }
      done += rows;
      job.set_rows(done, total);
      job.set_counter("processed", done);
      job.set_percent(total ? 99.0 * static_cast<double>(done) / static_cast<double>(total) : 99.0);
      batch_first = done;
    };
    // Cuts rows into batches by count and bytes, handing each full one to `full`.
    auto cutter = [&](Batch& batch, std::size_t& bytes, const std::function<void(Batch &&)>& full) {
      return [&batch, &bytes, &batch_rows, &batch_limit, full](std::vector<importing::Cell>& row) {
        for (const auto& cell : row) bytes += (cell ? cell->size() : 0) + 8;
        batch.push_back(std::move(row));
        if (batch.size() >= batch_rows || bytes >= batch_limit) {
          full(std::move(batch));
          batch = {};
          bytes = 0;
        }
      };
    };
    if (delimited(request)) {
      // The second reading of a file the first one accepted whole, on a thread of its own: the next
      // batch is read while the engine takes the last one. At most two batches wait between them.
      BatchPipe<Batch> pipe(2);
      importing::ReadLimits reader_limits = limits;
      reader_limits.check = [&pipe] { pipe.check_open(); };
      std::thread reader([&] {
        try {
          Batch batch;
          std::size_t bytes = 0;
          const auto push = [&pipe](Batch&& full) { pipe.push(std::move(full)); };
          const auto add = cutter(batch, bytes, push);
          if (file)
            importing::scan_delimited_file(file->fd(), separator_of(request), reader_limits, add, nullptr, &encoding);
          else
            importing::scan_delimited(text, separator_of(request), reader_limits, add);
          if (!batch.empty()) pipe.push(std::move(batch));
          pipe.close();
        } catch (...) {
          pipe.fail(std::current_exception());
        }
      });
      try {
        while (auto batch = pipe.pop()) insert(*batch);
      } catch (...) {
        pipe.cancel();
        reader.join();
        throw;
      }
      reader.join();
    } else {
      Batch batch;
      std::size_t bytes = 0;
      const auto add = cutter(batch, bytes, [&](Batch&& full) { insert(full); });
      for (auto& row : sheet.rows) add(row);
      insert(batch);
    }
    try {
      session->end_text_rows(true);
    } catch (const std::exception& e) {
      fail(e, 0, done);
    }
    job.set_message("Committing...");
    session->execute("COMMIT");
    if (!dialect.end_batch().empty()) session->execute(dialect.end_batch());
  } catch (const JobStopped&) {
    undo("Stopped");
    throw;
  } catch (const std::exception&) {
    undo("Failed");
    throw;
  }
  job.log("[IMP] Imported " + plural(done, "row") + " into " + table);
  job.set_message("Import completed");
  job.complete(std::nullopt);
}

}  // namespace zorva
