#include "common/temp_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace zorva {

SpoolFile::~SpoolFile() { ::unlink(path_.c_str()); }

std::string SpoolFile::read_all() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw std::runtime_error("The job's result file is gone: " + path_);
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

namespace {

constexpr std::string_view kTempFolderPrefix = "zorvasql-backend-";

std::string system_temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

std::mutex g_temp_mutex;
std::string g_temp_folder;  // empty until open_temp_folder()

// Removes the temporary folders of services of this user that are no longer running.
void remove_abandoned_temp_folders(const std::string& parent) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kTempFolderPrefix, 0) != 0) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const int lock = ::open((it->path() / "lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue;  // not a folder of ours, or one that is being made
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      std::error_code removed;
      std::filesystem::remove_all(it->path(), removed);
    }
    ::close(lock);
  }
}

}  // namespace

std::string open_temp_folder() {
  const std::string parent = system_temp_dir();
  remove_abandoned_temp_folders(parent);
  // Made under a name the clean-up above passes by, locked, and only then given its name.
  std::string making = parent + "/." + std::string(kTempFolderPrefix) + "XXXXXX";
  if (!::mkdtemp(making.data()))
    throw std::runtime_error("Cannot create a temporary folder in " + parent + ": " + std::strerror(errno));
  const std::string lock_path = making + "/lock";
  const int lock = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const std::string why = std::strerror(errno);
    if (lock >= 0) ::close(lock);
    std::error_code ec;
    std::filesystem::remove_all(making, ec);
    throw std::runtime_error("Cannot lock the temporary folder " + making + ": " + why);
  }
  // The lock stays held (the descriptor stays open) for the life of the process.
  const std::string folder = parent + "/" + std::string(kTempFolderPrefix) + making.substr(making.size() - 6);
  if (::rename(making.c_str(), folder.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::close(lock);
    std::error_code ec;
    std::filesystem::remove_all(making, ec);
    throw std::runtime_error("Cannot create a temporary folder in " + parent + ": " + why);
  }
  std::lock_guard guard(g_temp_mutex);
  g_temp_folder = folder;
  return folder;
}

void remove_temp_folder() {
  std::lock_guard guard(g_temp_mutex);
  if (g_temp_folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_temp_folder, ec);
  g_temp_folder.clear();
}

NewTempFile create_temp_file(const char* prefix) {
  std::string dir;
  {
    std::lock_guard guard(g_temp_mutex);
    dir = g_temp_folder.empty() ? system_temp_dir() : g_temp_folder;
  }
  std::string pattern = dir + "/" + prefix + "XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("Cannot create a temporary file: ") + std::strerror(errno));
  return {std::make_shared<SpoolFile>(pattern), fd};
}

}  // namespace zorva
