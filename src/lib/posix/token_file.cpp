// The service token's owner-only file and the single-instance lock beside it: both live in a folder only this
// user can read.
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "posix_ports.h"

namespace zorva::posix {

namespace {
bool private_folder(const Path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
}  // namespace

PrivateTokenFile::PrivateTokenFile(EnvironmentPort& env, std::uint16_t port) {
  auto var = [&env](const char* name) { return env.get(name).value_or(""); };
  const std::string name = "service-" + std::to_string(port) + ".token";
  if (auto named = var("ZORVA_TOKEN_FILE"); !named.empty()) {
    path_ = named;
  } else if (auto runtime = var("XDG_RUNTIME_DIR"); !runtime.empty() && private_folder(runtime)) {
    path_ = Path(runtime) / "zorvasql-studio" / name;
  } else {
    Path data = var("XDG_DATA_HOME");
    if (data.empty() || data.is_relative())
      data = Path(var("HOME").empty() ? "/tmp" : var("HOME")) / ".local" / "share";
    path_ = data / "com.zorva.sqlstudio" / name;
  }
}

namespace {
// Makes `dir` (and its parents) when missing, and this user's only.
Result<void> make_private_folder(const Path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!private_folder(dir) && ::chmod(dir.c_str(), 0700) != 0) return fail(dir.string() + ": " + os_error_text(errno));
  return {};
}
}  // namespace

Result<std::string> PrivateTokenFile::create() {
  if (sodium_init() < 0) return fail("no random source");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  const std::string token(hex, 64);
  if (auto made = make_private_folder(path_.parent_path()); !made) return fail(made.error());
  const Path temp = path_.string() + ".tmp-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(path_.string() + ": " + os_error_text(errno));
  const std::string line = token + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path_.c_str()) != 0) {
    const int e = written ? errno : err;
    ::unlink(temp.c_str());
    return fail(path_.string() + ": " + os_error_text(e));
  }
  return token;
}

Result<std::string> PrivateTokenFile::read() {
  int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(path_.string() + ": " + os_error_text(errno));
  struct stat st {};
  char buffer[128];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
    n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    return fail(path_.string() + " is not an owner-only file holding one token");
  return text;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::State InstanceLock::try_take() {
  if (fd_ >= 0) return State::Held;
  if (!make_private_folder(path_.parent_path())) return State::Unavailable;
  // Close-on-exec: the service this host starts must not hold the lock on after the host has ended.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return State::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
  }
  fd_ = fd;
  return State::Held;
}

Path instance_lock_path(const Path& token_file, const std::string& app_id) {
  return token_file.parent_path() / ("host-" + app_id + ".lock");
}

}  // namespace zorva::posix
