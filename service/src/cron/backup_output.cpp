// Where a scheduled backup's file goes and how it gets there: the default folder on the user's
// desktop, a name of the database and the local time, and the dump job's file copied or gzipped into
// the folder under a temporary name, then renamed, so that a half-written backup never has a real name.
#include "cron/backup_output.h"

#include "cron/backup_scheduler.h"
#include "jobs/dump_job.h"
#include "jobs/job_registry.h"
#include "store/connection_store.h"
#include "store/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace zorva {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "ZorvaSQL_Backups";

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// `YYYYMMDD_HHMMSS` in local time.
std::string local_stamp(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &tm);
  return text;
}

// A database name as a file name: letters, digits, '-', '_' and '.'; anything else becomes '_'.
std::string file_part(std::string name) {
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos && slash + 1 < name.size())
    name = name.substr(slash + 1);
  std::string out;
  for (unsigned char c : name)
    out += std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !out.empty()) ? static_cast<char>(c) : '_';
  if (out.empty()) out = "database";
  if (out.size() > 80) out.resize(80);
  return out;
}

}  // namespace

namespace backups {

// Creates the folder when missing (each folder it makes owner-only, 0700; folders that exist keep
// their modes) and proves a file can be written in it.
void check_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path made;
  for (const auto& part : folder.lexically_normal()) {
    made /= part;
    if (part.empty() || made == made.root_path()) continue;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      ec = std::error_code(errno, std::generic_category());
      break;
    }
  }
  if (ec || !fs::is_directory(folder))
    throw bad_request("Backup folder " + folder.string() + " cannot be created" + (ec ? ": " + ec.message() : ""));
  const fs::path probe = folder / (".zorva-write-test-" + random_id("", 8));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw bad_request("Backup folder " + folder.string() + " is not writable: " + std::strerror(errno));
  ::close(fd);
  fs::remove(probe, ec);
}

}  // namespace backups

namespace {

using backups::check_folder;

// Copies (or gzips) the finished dump into `folder` under a temporary name, then renames it.
BackupOutput write_backup(const std::string& source, const fs::path& folder, const std::string& base, bool gzip) {
  check_folder(folder);
  const fs::path target = folder / (base + (gzip ? ".sql.gz" : ".sql"));
  const fs::path partial = folder / ("." + base + ".partial-" + random_id("", 6));
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) throw std::runtime_error("Cannot read the dump: " + std::string(std::strerror(errno)));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in_guard(in, std::fclose);
  std::vector<char> buffer(1 << 16);
  auto fail = [&](const std::string& why) -> BackupOutput {
    std::error_code ec;
    fs::remove(partial, ec);
    throw std::runtime_error("Cannot write " + target.string() + ": " + why);
  };
  // The backup is the user's data: owner-only, and created new (never through a link put in its place).
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  if (gzip) {
    const int sync_fd = ::dup(fd);
    gzFile out = gzdopen(fd, "wb6");
    if (!out) {
      ::close(fd);
      if (sync_fd >= 0) ::close(sync_fd);
      return fail(std::strerror(errno));
    }
    bool ok = true;
    while (ok) {
      const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
      if (n == 0) break;
      ok = gzwrite(out, buffer.data(), static_cast<unsigned>(n)) == static_cast<int>(n);
    }
    int errnum = Z_OK;
    const std::string gz_error = ok ? "" : gzerror(out, &errnum);
    const int closed = gzclose(out);
    const bool synced = sync_fd >= 0 && ::fsync(sync_fd) == 0;
    if (sync_fd >= 0) ::close(sync_fd);
    if (!ok || closed != Z_OK) return fail(ok ? "compression failed (disk full?)" : gz_error);
    if (!synced) return fail(std::strerror(errno ? errno : EIO));
  } else {
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
      ::close(fd);
      return fail(std::strerror(errno));
    }
    bool ok = true;
    while (ok) {
      const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
      if (n == 0) break;
      ok = std::fwrite(buffer.data(), 1, n, out) == n;
    }
    const bool flushed = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
    const int saved = errno;
    if (std::fclose(out) != 0 || !ok || !flushed) return fail(std::strerror(saved ? saved : EIO));
  }
  std::error_code ec;
  fs::rename(partial, target, ec);
  if (ec) return fail(ec.message());
  return {target.string(), static_cast<std::int64_t>(fs::file_size(target, ec))};
}

}  // namespace

fs::path default_backup_folder() {
  const std::string home = env_text("HOME").empty() ? "/tmp" : env_text("HOME");
  fs::path desktop = fs::path(home) / "Desktop";
  const std::string config = env_text("XDG_CONFIG_HOME").empty() ? home + "/.config" : env_text("XDG_CONFIG_HOME");
  std::ifstream dirs(config + "/user-dirs.dirs");
  // Lines of the form XDG_DESKTOP_DIR="$HOME/Desktop" (the only form xdg-user-dirs writes).
  for (std::string line; std::getline(dirs, line);) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME/", 0) == 0)
      value = home + value.substr(5);
    else if (value == "$HOME")
      value = home;
    if (!value.empty() && value[0] == '/' && value.find("..") == std::string::npos) desktop = value;
  }
  return desktop / kFolderName;
}

BackupRunner make_dump_runner(std::shared_ptr<SessionCache> sessions, ConnectionStore& connections) {
  return [sessions = std::move(sessions), connections = &connections](const Json& schedule, const fs::path& folder) {
    const std::string connection_id = text_field(schedule, "connectionId");
    auto profile = connections->find(connection_id);
    if (!profile)
      throw std::runtime_error("The saved connection of this schedule no longer exists (" +
                               text_field(schedule, "connectionName", connection_id) + ")");
    DumpRequest request;
    request.connection = connections->fill_secrets(*profile);
    request.database = text_field(schedule, "database");
    request.with_data = true;
    Job job(random_id("cron"), "scheduled-backup");
    run_dump(job, *sessions, request);
    const auto file = job.result_file();
    if (!file || !file->spooled) throw std::runtime_error("The dump produced no file");
    const std::int64_t errors = job.counter("errorsCount");
    const std::string base = file_part(request.database) + "_" + local_stamp(std::time(nullptr));
    BackupOutput output = write_backup(file->spooled->path(), folder, base, text_field(schedule, "format") != "sql");
    if (errors > 0)
      throw std::runtime_error(std::to_string(errors) + (errors == 1 ? " object" : " objects") +
                               " could not be dumped; the incomplete file is " + output.path);
    // A dump that left out objects it cannot write is not a backup to count on: the run says which.
    if (const std::int64_t warnings = job.counter("warningsCount"); warnings > 0) {
      std::string named;
      for (const auto& line : job.snapshot().value("logs", Json::array()))
        if (line.is_string() && line.get<std::string>().rfind("[WARN] ", 0) == 0 &&
            line.get<std::string>().find("Dump completed with") == std::string::npos)
          named += (named.empty() ? "" : "; ") + line.get<std::string>().substr(7);
      throw std::runtime_error(std::to_string(warnings) + (warnings == 1 ? " object is" : " objects are") +
                               " not in the backup (" + named + "); the file is " + output.path);
    }
    return output;
  };
}

}  // namespace zorva
