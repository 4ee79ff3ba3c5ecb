#pragma once
// A ZIP archive written as a stream (deflated entries with data descriptors), for folder downloads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

namespace zorva::ssh {

class ZipWriter {
 public:
  using Sink = std::function<void(const char* data, std::size_t size)>;
  explicit ZipWriter(Sink sink);
  ~ZipWriter();
  void add_dir(const std::string& name, std::uint32_t mtime);  // name ends with "/"
  void begin_file(const std::string& name, std::uint32_t mtime);
  void write(const char* data, std::size_t size);
  void end_file();
  void finish();

 private:
  struct Record {
    std::string name;
    std::uint32_t crc = 0, compressed = 0, size = 0, offset = 0;
    std::uint16_t method = 0, time = 0, date = 0;
    bool is_dir = false;
  };
  void put(const std::string& bytes);
  void deflate_out(int flush);
  void local_header(const Record& r);

  Sink sink_;
  std::uint64_t offset_ = 0;
  std::vector<Record> records_;
  z_stream z_{};
  bool in_file_ = false;
  std::uint64_t in_size_ = 0, out_size_ = 0;
  std::uint32_t crc_ = 0;
};

}  // namespace zorva::ssh
