#pragma once
// A ZIP archive written as a stream: each entry goes to the sink while it is produced (deflated, its
// CRC and sizes in a data descriptor after the data), so neither an entry nor the archive is ever held
// whole. Sizes and offsets past 32 bits, and more than 65,535 entries, are written in ZIP64 form;
// names that are valid UTF-8 carry the UTF-8 flag.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva {

class ZipWriter {
 public:
  using Sink = std::function<void(const char* data, std::size_t size)>;
  struct Options {
    // zlib's deflate level, 1 (fast) to 9 (small): 3 deflates sheet XML about three times as fast as
    // zlib's default for 8% more bytes.
    int level = 3;
    // A size or offset at or past this is written in ZIP64 form; so is a count of entries at or past
    // `zip64_entries`. Lowered only by tests, which cannot write 4 GiB.
    std::uint64_t zip64_from = 0xFFFFFFFFu;
    std::uint64_t zip64_entries = 0xFFFFu;
  };

  explicit ZipWriter(Sink sink);
  ZipWriter(Sink sink, Options options);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // `mtime` is Unix seconds (0 writes 1980-01-01, the earliest a ZIP date holds). Directory names end with "/".
  void add_dir(const std::string& name, std::uint32_t mtime = 0);
  // `expected_size`, when known, lets an entry that will need 64-bit sizes say so in its local header.
  void begin_file(const std::string& name, std::uint32_t mtime = 0,
                  std::optional<std::uint64_t> expected_size = std::nullopt);
  void write(const char* data, std::size_t size);
  void write(std::string_view data) { write(data.data(), data.size()); }
  void end_file();
  // A whole entry at once.
  void add_file(const std::string& name, std::string_view data, std::uint32_t mtime = 0);
  // Writes the central directory; nothing may be added afterwards.
  void finish();

  std::uint64_t bytes_written() const { return offset_; }

 private:
  struct Record {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
    std::uint16_t method = 0, time = 0, date = 0;
    bool is_dir = false, utf8 = false;
  };
  void put(const std::string& bytes);
  void deflate_out(int flush);
  void local_header(const Record& r, bool zip64);
  Record start_record(const std::string& name, std::uint32_t mtime);
  void end_deflate();

  Sink sink_;
  Options options_;
  std::uint64_t offset_ = 0;
  std::vector<Record> records_;
  struct Deflater;
  std::unique_ptr<Deflater> z_;
  bool in_file_ = false, local_zip64_ = false, finished_ = false;
  std::uint64_t in_size_ = 0, out_size_ = 0;
  std::uint32_t crc_ = 0;
};

// A small archive built in memory, entries in the order given.
std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries,
                        ZipWriter::Options options = {});

}  // namespace zorva
