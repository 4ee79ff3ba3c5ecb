#include "audit/audit_log.h"

#include "audit/mask.h"
#include "store/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>

namespace zorva {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kQueueLimit = 10000;
constexpr std::size_t kAuditedStatementsPerScript = 200;
constexpr const char* kClearAction = "CLEAR AUDIT LOG VIEW";

// Cuts a text to at most `max` bytes on a UTF-8 character boundary.
std::string cap(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "… (cut)";
  return text;
}

std::string lower_ascii(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper_trimmed(const std::string& text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = text.find_last_not_of(" \t\r\n");
  return sql::upper(text.substr(b, e - b + 1));
}

std::string service_user() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "service";
}

std::string iso_of(const struct timespec& ts) {
  std::tm tm{};
  gmtime_r(&ts.tv_sec, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ts.tv_nsec / 1000000));
  return out;
}

bool all_digits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size() || count == 0) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string AuditLog::file_name_for(const std::string& iso_timestamp) {
  return "audit-" + iso_timestamp.substr(0, 10) + ".log";
}

// audit-YYYY-MM-DD.log or audit-YYYY-MM-DD.N.log, nothing else.
bool AuditLog::is_audit_file_name(const std::string& name) {
  if (name.size() < 20 || name.compare(0, 6, "audit-") != 0 || name.compare(name.size() - 4, 4, ".log") != 0)
    return false;
  if (!all_digits(name, 6, 4) || name[10] != '-' || !all_digits(name, 11, 2) || name[13] != '-' ||
      !all_digits(name, 14, 2))
    return false;
  if (name.size() == 20) return true;
  return name[16] == '.' && all_digits(name, 17, name.size() - 21);
}

AuditLog::AuditLog(AuditOptions options) : options_(std::move(options)), default_user_(service_user()) {
  id_prefix_ = std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::error_code ec;
  fs::create_directories(options_.folder, ec);
  ::chmod(options_.folder.c_str(), 0700);
  load_current_file();
  writer_ = std::thread([this] { writer_loop(); });
}

AuditLog::~AuditLog() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    stopping_ = true;
  }
  queue_cv_.notify_all();
  if (writer_.joinable()) writer_.join();
  close_file();
}

// Today's file seeds the recent list, from its last clearing on; a damaged line (a write cut short
// when the service was killed) is skipped and the rest is read.
void AuditLog::load_current_file() {
  const fs::path path = options_.folder / file_name_for(iso_now());
  std::ifstream in(path);
  if (!in) return;
  std::size_t broken = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json record = Json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("category")) {
      ++broken;
      continue;
    }
    if (record.value("action", "") == kClearAction) recent_.clear();
    push_recent(std::move(record));
  }
  if (broken > 0)
    std::cerr << "zorvasql-backend: skipped " << broken << " unreadable line(s) of the audit log " << path.string()
              << std::endl;
}

void AuditLog::push_recent(Json record) {
  recent_.push_back(std::move(record));
  while (recent_.size() > options_.recent_limit) recent_.pop_front();
}

void AuditLog::record(AuditEvent event, sql::Dialect dialect) noexcept {
  try {
    const std::string timestamp = iso_now();
    audit::MaskedSql masked;
    if (!event.query.empty()) masked = audit::mask_sql_secrets(event.query, dialect);
    auto clean = [&masked](const std::string& text, std::size_t max) {
      return cap(audit::scrub(audit::mask_connection_strings(text), masked.secrets), max);
    };
    Json record = Json::object();
    {
      std::lock_guard<std::mutex> lock(recent_mutex_);
      record["id"] = id_prefix_ + "-" + std::to_string(++sequence_);
    }
    record["timestamp"] = timestamp;
    record["category"] = cap(upper_trimmed(event.category), 40);
    record["action"] = clean(event.action, 500);
    if (!masked.text.empty()) record["query"] = cap(masked.text, 16 * 1024);
    if (!event.target.empty()) record["target"] = clean(event.target, 500);
    if (!event.database.empty()) record["database"] = cap(event.database, 500);
    if (!event.connection.empty()) record["connection"] = cap(event.connection, 500);
    record["user"] = cap(event.user.empty() ? default_user_ : event.user, 200);
    record["status"] = cap(upper_trimmed(event.status).empty() ? "SUCCESS" : upper_trimmed(event.status), 20);
    if (event.duration_ms) record["durationMs"] = *event.duration_ms;
    if (!event.details.empty()) record["details"] = clean(event.details, 4000);
    std::string line = dump_json(record);
    line += '\n';
    {
      std::lock_guard<std::mutex> lock(recent_mutex_);
      push_recent(std::move(record));
    }
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (queue_.size() >= kQueueLimit) {
        if (!overflowing_)
          std::cerr << "zorvasql-backend: the audit log writer is behind; further records stay in memory only"
                    << std::endl;
        overflowing_ = true;
        return;
      }
      queue_.emplace_back(file_name_for(timestamp), std::move(line));
    }
    queue_cv_.notify_one();
  } catch (const std::exception& error) {
    std::cerr << "zorvasql-backend: an audit record was lost: " << error.what() << std::endl;
  } catch (...) {
  }
}

void AuditLog::writer_loop() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  for (;;) {
    queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, and everything is written
    auto batch = std::move(queue_);
    queue_.clear();
    writing_ = true;
    lock.unlock();
    for (std::size_t i = 0; i < batch.size();) {
      // Consecutive lines of one day go to the file in one opening.
      std::size_t j = i;
      std::string text;
      while (j < batch.size() && batch[j].first == batch[i].first) text += batch[j++].second;
      append(batch[i].first, text);
      i = j;
    }
    lock.lock();
    writing_ = false;
    if (queue_.empty()) overflowing_ = false;
    idle_cv_.notify_all();
  }
}

// Opens (or creates) the named file for appending and keeps it open.
bool AuditLog::open_file(const std::string& file_name) {
  close_file();
  std::error_code ec;
  fs::create_directories(options_.folder, ec);
  const fs::path path = options_.folder / file_name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  fd_name_ = file_name;
  fd_size_ = static_cast<std::uintmax_t>(st.st_size);
  fd_device_ = st.st_dev;
  fd_inode_ = st.st_ino;
  return true;
}

void AuditLog::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fd_name_.clear();
}

// Appends whole lines; a file that would pass the size limit is renamed to the next free
// audit-<date>.N.log first. A failure is reported once until a write succeeds again. The file stays
// open for the next batch (a record per query would otherwise open and close it each time) as long
// as its name still leads to it; a file moved or deleted meanwhile is opened again by name.
bool AuditLog::append(const std::string& file_name, const std::string& text) {
  const fs::path path = options_.folder / file_name;
  auto fail = [&](const std::string& why) {
    close_file();
    if (!failing_)
      std::cerr << "zorvasql-backend: cannot write the audit log " << path.string() << ": " << why
                << "; records are kept in memory only until writing works again" << std::endl;
    failing_ = true;
    return false;
  };
  std::error_code ec;
  if (fd_ >= 0) {
    struct stat st {};
    if (fd_name_ != file_name || ::stat(path.c_str(), &st) != 0 || st.st_dev != fd_device_ || st.st_ino != fd_inode_)
      close_file();
  }
  if (fd_ < 0 && !open_file(file_name)) return fail(std::strerror(errno));
  const std::string stem = file_name.substr(0, file_name.size() - 4);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (fd_size_ > 0 && fd_size_ + line.size() > options_.rotate_bytes) {
      close_file();
      for (int n = 1;; ++n) {
        const fs::path rotated = options_.folder / (stem + "." + std::to_string(n) + ".log");
        if (fs::exists(rotated, ec)) continue;
        fs::rename(path, rotated, ec);
        break;
      }
      if (!open_file(file_name)) return fail(std::strerror(errno));
    }
    if (!write_all(fd_, line)) return fail(std::strerror(errno));
    fd_size_ += line.size();
    start = end;
  }
  failing_ = false;
  return true;
}

void AuditLog::flush() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  idle_cv_.wait_for(lock, std::chrono::seconds(2), [this] { return queue_.empty() && !writing_; });
}

Json AuditLog::recent(const std::string& category, const std::string& search, std::size_t limit) const {
  const std::string wanted = upper_trimmed(category);
  const bool any_category = wanted.empty() || wanted == "ALL";
  const std::string needle = lower_ascii(search);
  const bool any_text = search.find_first_not_of(" \t") == std::string::npos;
  static const char* fields[] = {"action", "query", "database", "connection", "target", "details", "user"};
  Json out = Json::array();
  std::lock_guard<std::mutex> lock(recent_mutex_);
  for (auto it = recent_.rbegin(); it != recent_.rend() && out.size() < limit; ++it) {
    const Json& record = *it;
    if (!any_category && upper_trimmed(record.value("category", "")) != wanted) continue;
    if (!any_text) {
      bool found = false;
      for (const char* field : fields) {
        auto value = record.find(field);
        if (value != record.end() && value->is_string() &&
            lower_ascii(value->get<std::string>()).find(needle) != std::string::npos) {
          found = true;
          break;
        }
      }
      if (!found) continue;
    }
    out.push_back(record);
  }
  return out;
}

void AuditLog::clear(const std::string& user) {
  {
    std::lock_guard<std::mutex> lock(recent_mutex_);
    recent_.clear();
  }
  record(AuditEvent{.category = "SECURITY",
                    .action = kClearAction,
                    .target = "Audit trail",
                    .user = user,
                    .details = "In-memory audit trail cleared; the log files on disk are kept"});
}

Json AuditLog::files() {
  flush();
  std::vector<std::pair<std::string, Json>> found;  // (modifiedAt, entry)
  std::error_code ec;
  for (fs::directory_iterator it(options_.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_audit_file_name(name)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string modified = iso_of(st.st_mtim);
    found.emplace_back(
        modified, Json{{"name", name}, {"size", static_cast<std::uint64_t>(st.st_size)}, {"modifiedAt", modified}});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second["name"].template get<std::string>() > b.second["name"].template get<std::string>();
  });
  Json out = Json::array();
  for (auto& entry : found) out.push_back(std::move(entry.second));
  return out;
}

std::optional<fs::path> AuditLog::file_for_download(const std::string& name) {
  const std::string file = name.empty() ? file_name_for(iso_now()) : name;
  if (!is_audit_file_name(file)) return std::nullopt;
  flush();
  return options_.folder / file;
}

std::string connection_label(const Json& profile) {
  if (!profile.is_object()) return "";
  auto name = profile.find("name");
  if (name != profile.end() && name->is_string() && !name->get<std::string>().empty()) return name->get<std::string>();
  return "";
}

void record_audit(const ServiceContext& context, AuditEvent event, sql::Dialect dialect) noexcept {
  if (context.audit) context.audit->record(std::move(event), dialect);
}

void audit_statement(const ServiceContext& context, const Json& profile, const std::string& database,
                     const std::string& statement, sql::Dialect dialect, bool ok, double ms, const std::string& details,
                     std::size_t index) noexcept {
  if (!context.audit || index > kAuditedStatementsPerScript) return;
  try {
    AuditEvent event;
    event.connection = connection_label(profile);
    event.database = database;
    if (index == kAuditedStatementsPerScript) {
      event.category = "QUERY";
      event.action = "SCRIPT CONTINUES";
      event.details = "Statements after the first " + std::to_string(kAuditedStatementsPerScript) +
                      " of this script are not recorded one by one";
      context.audit->record(std::move(event), dialect);
      return;
    }
    // The first words: the keyword, and for DDL the kind of object (CREATE OR REPLACE VIEW → CREATE VIEW).
    std::vector<std::string> words;
    for (const auto& token : sql::tokenize(statement, dialect)) {
      if (!sql::is_significant(token)) continue;
      if (token.kind != sql::TokenKind::Word || words.size() >= 6) break;
      words.push_back(sql::upper(token.text));
    }
    const std::string keyword = words.empty() ? "" : words.front();
    static const char* ddl[] = {"CREATE", "ALTER", "DROP", "TRUNCATE", "RENAME", "COMMENT"};
    static const char* kinds[] = {"TABLE",   "VIEW",  "DATABASE", "SCHEMA", "INDEX",    "PROCEDURE", "FUNCTION",
                                  "TRIGGER", "EVENT", "USER",     "ROLE",   "SEQUENCE", "TYPE",      "SERVER"};
    const bool is_ddl = std::find(std::begin(ddl), std::end(ddl), keyword) != std::end(ddl);
    std::string action = keyword.empty() ? "QUERY" : keyword;
    if (is_ddl)
      for (std::size_t i = 1; i < words.size(); ++i)
        if (std::find(std::begin(kinds), std::end(kinds), words[i]) != std::end(kinds)) {
          action += " " + words[i];
          break;
        }
    event.category = is_ddl ? "DDL" : "QUERY";
    event.action = action;
    event.query = statement;
    event.status = ok ? "SUCCESS" : "FAILED";
    event.duration_ms = ms;
    event.details = details;
    context.audit->record(std::move(event), dialect);
  } catch (...) {
  }
}

}  // namespace zorva
