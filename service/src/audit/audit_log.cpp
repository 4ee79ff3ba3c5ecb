// The audit trail's records: each is masked and cut to size once, kept in the recent list and queued
// for the writer thread; recording never throws and never waits for the disk.
#include "audit/audit_log.h"

#include "audit/mask.h"
#include "db/value.h"
#include "store/files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace zorva {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kQueueLimit = 10000;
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

}  // namespace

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
    push_recent(line);
  }
  if (broken > 0)
    std::cerr << "zorvasql-backend: skipped " << broken << " unreadable line(s) of the audit log " << path.string()
              << std::endl;
}

void AuditLog::push_recent(std::string line) {
  recent_.push_back(std::move(line));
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
    // The line is written as JSON text field by field, in the order a reader of the files expects.
    std::string line = "{";
    auto field = [&line](const char* name, std::string_view value) {
      if (line.size() > 1) line += ',';
      line += '"';
      line += name;
      line += "\":";
      json_text::append_string(line, value);
    };
    {
      std::lock_guard<std::mutex> lock(recent_mutex_);
      field("id", id_prefix_ + "-" + std::to_string(++sequence_));
    }
    field("timestamp", timestamp);
    field("category", cap(upper_trimmed(event.category), 40));
    field("action", clean(event.action, 500));
    if (!masked.text.empty()) field("query", cap(masked.text, 16 * 1024));
    if (!event.target.empty()) field("target", clean(event.target, 500));
    if (!event.database.empty()) field("database", cap(event.database, 500));
    if (!event.connection.empty()) field("connection", cap(event.connection, 500));
    field("user", cap(event.user.empty() ? default_user_ : event.user, 200));
    const std::string status = upper_trimmed(event.status);
    field("status", cap(status.empty() ? "SUCCESS" : status, 20));
    if (event.duration_ms) {
      line += ",\"durationMs\":";
      json_text::append_double(line, *event.duration_ms);
    }
    if (!event.details.empty()) field("details", clean(event.details, 4000));
    line += '}';
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(recent_mutex_);
      push_recent(line);
    }
    line += '\n';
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
      wake = waiting_;
      waiting_ = false;
    }
    if (wake) queue_cv_.notify_one();
  } catch (const std::exception& error) {
    std::cerr << "zorvasql-backend: an audit record was lost: " << error.what() << std::endl;
  } catch (...) {
  }
}

Json AuditLog::recent(const std::string& category, const std::string& search, std::size_t limit) const {
  const std::string wanted = upper_trimmed(category);
  const bool any_category = wanted.empty() || wanted == "ALL";
  const std::string needle = lower_ascii(search);
  const bool any_text = search.find_first_not_of(" \t") == std::string::npos;
  static const char* fields[] = {"action", "query", "database", "connection", "target", "details", "user"};
  Json out = Json::array();
  // The lines are read outside the lock: recording goes on while they are parsed.
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(recent_mutex_);
    lines.assign(recent_.rbegin(), recent_.rend());
  }
  for (auto it = lines.begin(); it != lines.end() && out.size() < limit; ++it) {
    Json record = Json::parse(*it, nullptr, false);
    if (!record.is_object()) continue;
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
    out.push_back(std::move(record));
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

}  // namespace zorva
