#include "core/intake/open_file_intake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/path_text.h"
#include "core/utf8.h"

namespace zorva {

bool stat_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> find_sql_argument(const std::vector<std::string>& args, const PathExists& exists) {
  for (const auto& arg : args) {
    const auto ext = file_extension(arg);
    if (!ext || !ascii_iequals(*ext, "sql")) continue;
    if (exists(arg)) return arg;
  }
  return std::nullopt;
}

std::optional<OpenFilePayload> read_open_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (ok && S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (ok) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      bytes.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok || !utf8::is_valid(bytes)) return std::nullopt;
  return OpenFilePayload{path, std::move(bytes)};
}

void PendingOpenFile::store(std::optional<OpenFilePayload> payload) {
  std::lock_guard lock(mu_);
  slot_ = std::move(payload);
}

std::optional<OpenFilePayload> PendingOpenFile::take() {
  std::lock_guard lock(mu_);
  auto out = std::move(slot_);
  slot_.reset();
  return out;
}

}  // namespace zorva
