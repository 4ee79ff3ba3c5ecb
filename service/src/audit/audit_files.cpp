// The audit files on disk: the writer thread appends each batch to its day's file, kept open while its
// name still leads to it, and renames a file that would pass the size limit first. Only names of the
// audit files' own form are listed or handed out for download.
#include "audit/audit_log.h"

#include "store/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

namespace zorva {
namespace fs = std::filesystem;
namespace {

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

bool write_all(int fd, std::string_view text) {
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

// Waking the writer is a system call and a thread switch, dearer than the record itself; records that
// follow the one that woke it within kGather share that wake-up and that write. Only the first record
// after the writer fell asleep wakes it; a flush (or stopping) ends the gathering at once.
void AuditLog::writer_loop() {
  constexpr auto kGather = std::chrono::milliseconds(10);
  std::unique_lock<std::mutex> lock(queue_mutex_);
  for (;;) {
    waiting_ = true;
    queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    waiting_ = false;
    queue_cv_.wait_for(lock, kGather, [this] { return stopping_ || hurry_; });
    hurry_ = false;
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
  const std::string_view all(text);
  std::size_t start = 0;
  bool rotated = false;  // just rotated: the next line goes in even if the file could not be renamed
  while (start < all.size()) {
    // The whole lines that still fit the file go in one write; a file that takes no more is rotated
    // first (a line longer than the limit still goes to a file of its own).
    std::size_t end = start;
    std::uintmax_t size = fd_size_;
    while (end < all.size()) {
      std::size_t next = all.find('\n', end);
      next = next == std::string_view::npos ? all.size() : next + 1;
      if (size > 0 && size + (next - end) > options_.rotate_bytes && !(rotated && end == start)) break;
      size += next - end;
      end = next;
    }
    if (end == start) {
      close_file();
      for (int n = 1;; ++n) {
        const fs::path to = options_.folder / (stem + "." + std::to_string(n) + ".log");
        if (fs::exists(to, ec)) continue;
        fs::rename(path, to, ec);
        break;
      }
      if (!open_file(file_name)) return fail(std::strerror(errno));
      rotated = true;
      continue;
    }
    if (!write_all(fd_, all.substr(start, end - start))) return fail(std::strerror(errno));
    fd_size_ = size;
    start = end;
    rotated = false;
  }
  failing_ = false;
  return true;
}

void AuditLog::flush() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  if (!queue_.empty()) {
    hurry_ = true;
    queue_cv_.notify_one();
  }
  idle_cv_.wait_for(lock, std::chrono::seconds(2), [this] { return queue_.empty() && !writing_; });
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

}  // namespace zorva
