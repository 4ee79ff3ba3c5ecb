#include "core/commands/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "core/os_error.h"

namespace zorva::fileio {

ReadOutcome read_all(const std::string& path) {
  ReadOutcome r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.error = os_error_text(errno);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.error = os_error_text(errno);
  } else if (S_ISDIR(st.st_mode)) {
    r.error = os_error_text(EISDIR);  // open() of a folder succeeds on Linux; reading it must not
  } else {
    if (S_ISREG(st.st_mode) && st.st_size > 0) r.bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
      const auto n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        r.error = os_error_text(errno);
        r.bytes.clear();
        break;
      }
      if (n == 0) break;
      r.bytes.insert(r.bytes.end(), buf, buf + n);
    }
  }
  ::close(fd);
  return r;
}

std::optional<std::string> write_all(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_text(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return os_error_text(err);
    }
    done += static_cast<std::size_t>(n);
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Delayed write errors surface here; pipes and devices cannot be synced and need not be.
  if (regular && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(fd);
    return os_error_text(err);
  }
  if (::close(fd) != 0 && errno != EINTR) return os_error_text(errno);
  return std::nullopt;
}

std::string read_failure(std::string_view path, std::string_view why) {
  return "Failed to read file from " + std::string(path) + ": " + std::string(why);
}
std::string write_failure(std::string_view path, std::string_view why) {
  return "Failed to write file to " + std::string(path) + ": " + std::string(why);
}
std::string decode_failure(std::string_view why) { return "Failed to decode base64: " + std::string(why); }

}  // namespace zorva::fileio
