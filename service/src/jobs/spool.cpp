#include "jobs/spool.h"

#include "common/json.h"
#include "db/errors.h"

#include <fcntl.h>
#include <iconv.h>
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

namespace zorva {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool is_utf8(const std::string& iconv_name) { return iconv_name == "UTF-8"; }

}  // namespace

SpoolFile::~SpoolFile() { ::unlink(path_.c_str()); }

std::string SpoolFile::read_all() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw std::runtime_error("The job's result file is gone: " + path_);
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

OpenedFile::~OpenedFile() { ::close(fd_); }

std::uint64_t OpenedFile::size() const {
  struct stat info {};
  return ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::shared_ptr<OpenedFile> open_named_file(const std::string& path, std::string_view field) {
  if (path.empty()) throw BadRequest(std::string(field) + " must be text");
  if (path.front() != '/') throw BadRequest(std::string(field) + " must be an absolute path");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) throw BadRequest("The file " + path + " is a symbolic link; choose the file it points to");
    throw BadRequest("The file " + path + " cannot be read: " + std::strerror(errno));
  }
  auto file = std::make_shared<OpenedFile>(fd, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw BadRequest("The file " + path + " cannot be read (it must be a regular file)");
  return file;
}

std::shared_ptr<OpenedFile> open_own_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("The uploaded file is gone: " + std::string(std::strerror(errno)));
  return std::make_shared<OpenedFile>(fd, path);
}

std::string iconv_encoding(const std::string& name) {
  const std::string key = lower(name);
  if (key.empty() || key == "utf8" || key == "utf8mb4" || key == "utf-8" || key == "utf8mb3") return "UTF-8";
  if (key == "latin1" || key == "cp1252" || key == "windows-1252") return "WINDOWS-1252";
  if (key == "ascii" || key == "us-ascii") return "ASCII";
  // With a byte-order mark, so the file reads back in any editor and in the SQL-file dialog.
  if (key == "utf16" || key == "utf-16" || key == "ucs2") return "UTF-16";
  if (key == "utf16le" || key == "utf-16le") return "UTF-16LE";
  if (key == "latin2" || key == "iso-8859-2") return "ISO-8859-2";
  if (key == "iso-8859-1") return "ISO-8859-1";
  if (key == "gbk") return "GBK";
  if (key == "big5") return "BIG5";
  if (key == "sjis" || key == "shift_jis") return "SHIFT_JIS";
  if (key == "euckr" || key == "euc-kr") return "EUC-KR";
  throw BadRequest("Unsupported encoding: " + name);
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

SpoolWriter::SpoolWriter(const std::string& encoding) {
  const std::string target = iconv_encoding(encoding);
  auto [file, fd] = create_temp_file("zorva-job-");
  file_ = std::move(file);
  out_ = ::fdopen(fd, "wb");
  if (!out_) {
    ::close(fd);
    throw std::runtime_error("Cannot write a temporary file");
  }
  if (!is_utf8(target)) {
    iconv_t cd = ::iconv_open(target.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw BadRequest("Unsupported encoding: " + encoding);
    iconv_ = cd;
  }
  buffer_.reserve(kFlushAt + 4096);
}

SpoolWriter::~SpoolWriter() {
  if (out_) std::fclose(out_);
  if (iconv_) ::iconv_close(static_cast<iconv_t>(iconv_));
}

void SpoolWriter::write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kFlushAt) flush();
}

void SpoolWriter::flush() {
  if (buffer_.empty()) return;
  auto put = [&](const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, out_) != size)
      throw std::runtime_error(std::string("Cannot write the temporary file: ") + std::strerror(errno));
    written_ += static_cast<std::int64_t>(size);
  };
  if (!iconv_) {
    put(buffer_.data(), buffer_.size());
    buffer_.clear();
    return;
  }
  // Text is written in whole statements, so a buffer never ends inside a character.
  auto cd = static_cast<iconv_t>(iconv_);
  char* in = buffer_.data();
  std::size_t in_left = buffer_.size();
  char chunk[65536];
  while (in_left > 0) {
    char* out = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t rc = ::iconv(cd, &in, &in_left, &out, &out_left);
    put(chunk, sizeof chunk - out_left);
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // A character the encoding cannot hold (or a broken UTF-8 byte): write '?' and skip it.
    ++unconvertible_;
    std::size_t skip = 1;
    const auto lead = static_cast<unsigned char>(*in);
    if (lead >= 0xF0)
      skip = 4;
    else if (lead >= 0xE0)
      skip = 3;
    else if (lead >= 0xC0)
      skip = 2;
    skip = std::min(skip, in_left);
    in += skip;
    in_left -= skip;
    char q = '?';
    char* qin = &q;
    std::size_t qleft = 1;
    out = chunk;
    out_left = sizeof chunk;
    ::iconv(cd, &qin, &qleft, &out, &out_left);
    put(chunk, sizeof chunk - out_left);
  }
  buffer_.clear();
}

std::shared_ptr<SpoolFile> SpoolWriter::finish() {
  flush();
  if (iconv_) {
    char chunk[64];
    char* out = chunk;
    std::size_t out_left = sizeof chunk;
    ::iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, &out, &out_left);
    if (out_left != sizeof chunk) std::fwrite(chunk, 1, sizeof chunk - out_left, out_);
  }
  const bool ok = std::fflush(out_) == 0;
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  if (!ok || !closed) throw std::runtime_error("Cannot write the temporary file");
  return std::move(file_);  // the writer keeps no hold on it: the file lives as long as the result
}

}  // namespace zorva
