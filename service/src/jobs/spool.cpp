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
