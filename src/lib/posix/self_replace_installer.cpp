#include "posix/self_replace_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/commands/file_io.h"
#include "core/os_error.h"

extern char** environ;

namespace zorva {
namespace {

// Removes the working folder whatever happens.
struct WorkDir {
  std::string path;
  ~WorkDir() {
    if (!path.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
};

std::optional<std::string> unpack(const std::string& archive, const std::string& into) {
  const char* argv[] = {"tar", "-xzf", archive.c_str(), "-C", into.c_str(), "--no-same-owner", nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "tar", nullptr, nullptr, const_cast<char**>(argv), environ);
  if (rc != 0) return "the unpacker could not be started: " + os_error_text(rc);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "the unpacker could not be waited for: " + os_error_text(errno);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string("the update package could not be unpacked");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SelfReplaceInstaller::refusal() const {
  if (!dir_.starts_with("/usr/")) return std::nullopt;
  return "The update cannot be installed from here: ZorvaSQL Studio in " + dir_ +
         " was installed by the system's package manager. Update it with the package manager "
         "(for example: sudo apt install --only-upgrade zorvasql-studio).";
}

std::optional<std::string> SelfReplaceInstaller::install(std::span<const std::uint8_t> package, const Release&) {
  if (auto refused = refusal()) return refused;
  // A sibling work folder keeps every rename on one file system; making it also proves the folder writable.
  std::string tmpl = dir_ + "/.zorva-update-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    return "The update cannot be installed: the install folder " + dir_ + " is not writable (" + os_error_text(errno) +
           "). Install it with the package manager that installed the program.";
  }
  WorkDir work{tmpl};
  const std::string archive = work.path + "/package.tar.gz";
  const std::string unpacked = work.path + "/files";
  if (auto err =
          fileio::write_all(archive, std::string_view(reinterpret_cast<const char*>(package.data()), package.size())))
    return "The update cannot be installed: " + *err;
  if (::mkdir(unpacked.c_str(), 0700) != 0) return "The update cannot be installed: " + os_error_text(errno);
  if (auto err = unpack(archive, unpacked)) return "The update cannot be installed: " + *err;

  for (const auto& name : files_) {
    struct stat st {};
    if (::lstat((unpacked + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return "The update cannot be installed: the package has no file " + name;
    ::chmod((unpacked + "/" + name).c_str(), 0755);
  }
  // Keep the current files (hard links) so a failure half-way can restore them.
  std::vector<std::string> replaced;
  auto roll_back = [&] {
    for (const auto& name : replaced) {
      const auto backup = work.path + "/old-" + name;
      ::rename(backup.c_str(), (dir_ + "/" + name).c_str());
    }
  };
  for (const auto& name : files_) {
    const auto target = dir_ + "/" + name;
    const auto backup = work.path + "/old-" + name;
    const bool had_old = ::link(target.c_str(), backup.c_str()) == 0;
    if (::rename((unpacked + "/" + name).c_str(), target.c_str()) != 0) {
      const int err = errno;
      roll_back();
      return "The update cannot be installed: " + target + ": " + os_error_text(err);
    }
    if (had_old) replaced.push_back(name);
  }
  return std::nullopt;
}

}  // namespace zorva
