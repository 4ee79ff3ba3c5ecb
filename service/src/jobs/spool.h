#pragma once
// A job's result file kept on disk while it is built and until it is fetched, so a dump of a large
// database never sits in memory as one string.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zorva {

// A temporary file; removed when the last holder lets go of it.
class SpoolFile {
 public:
  explicit SpoolFile(std::string path) : path_(std::move(path)) {}
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  const std::string& path() const { return path_; }
  std::string read_all() const;

 private:
  std::string path_;
};

// A new, empty temporary file (0600, created exclusively under $TMPDIR or /tmp, its name starting with
// `prefix`) and its descriptor open for writing; the caller closes the descriptor.
struct NewTempFile {
  std::shared_ptr<SpoolFile> file;
  int fd = -1;
};
NewTempFile create_temp_file(const char* prefix);

// The file a call names by its path (one the host's file picker chose) when it is an absolute path to a
// regular file this process can read; throws BadRequest saying why not. `field` names the call's field.
std::string readable_file_path(const std::string& path, std::string_view field);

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
