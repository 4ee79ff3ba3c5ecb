#pragma once
// A job's result file kept on disk while it is built and until it is fetched, so a dump of a large
// database never sits in memory as one string.
#include "common/temp_files.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zorva {

// A file the service reads, opened once: every reading takes it by its descriptor from an offset of its
// own (pread), so readings may follow one another or run at once. Closed when the last holder lets go.
class OpenedFile {
 public:
  OpenedFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }  // the path it was opened by, for messages
  std::uint64_t size() const;

 private:
  int fd_;
  std::string name_;
};

// The file a call names by its path (one the host's file picker chose), opened during the call: an
// absolute path to a regular file this process can read, and not a symbolic link. Opening never waits
// (a pipe or a device is refused, not waited on), and what the job reads later is this file, whatever
// the name comes to mean meanwhile. Throws BadRequest saying why not; `field` names the call's field.
std::shared_ptr<OpenedFile> open_named_file(const std::string& path, std::string_view field);
// A file of the service's own (an upload it holds), opened the same way.
std::shared_ptr<OpenedFile> open_own_file(const std::string& path);

// The iconv name for an output encoding the user picked ("utf8mb4", "latin1", "Windows-1252", …);
// throws BadRequest for a name that is not a known encoding.
std::string iconv_encoding(const std::string& name);

// Writes text to a new temporary file through a buffer, converted from UTF-8 to `encoding`.
class SpoolWriter {
 public:
  explicit SpoolWriter(const std::string& encoding = "UTF-8");
  ~SpoolWriter();
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;

  void write(std::string_view text);
  std::shared_ptr<SpoolFile> finish();
  std::int64_t bytes_written() const { return written_; }
  // Characters the encoding cannot hold; each was written as '?'.
  std::int64_t unconvertible() const { return unconvertible_; }

 private:
  void flush();
  std::shared_ptr<SpoolFile> file_;
  std::FILE* out_ = nullptr;
  void* iconv_ = nullptr;  // iconv_t, or null for UTF-8 output
  std::string buffer_;
  std::int64_t written_ = 0;
  std::int64_t unconvertible_ = 0;
};

}  // namespace zorva
