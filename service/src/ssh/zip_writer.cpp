#include "ssh/zip_writer.h"

#include "common/json.h"

#include <ctime>
#include <limits>

namespace zorva::ssh {

namespace {
void le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le32(std::string& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}
void dos_time(std::uint32_t seconds, std::uint16_t& time, std::uint16_t& date) {
  std::time_t t = seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  if (tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}
constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
void check_size(std::uint64_t value) {
  if (value >= kLimit) throw ApiError(413, "Folders over 4 GB cannot be downloaded as a ZIP archive");
}
}  // namespace

ZipWriter::ZipWriter(Sink sink) : sink_(std::move(sink)) {}

ZipWriter::~ZipWriter() {
  if (in_file_) deflateEnd(&z_);
}

void ZipWriter::put(const std::string& bytes) {
  sink_(bytes.data(), bytes.size());
  offset_ += bytes.size();
}

void ZipWriter::local_header(const Record& r) {
  std::string h;
  le32(h, 0x04034b50);
  le16(h, 20);
  le16(h, r.is_dir ? 0x0800 : 0x0808);  // UTF-8 names; sizes in the data descriptor
  le16(h, r.method);
  le16(h, r.time);
  le16(h, r.date);
  le32(h, 0);
  le32(h, 0);
  le32(h, 0);
  le16(h, static_cast<std::uint32_t>(r.name.size()));
  le16(h, 0);
  h += r.name;
  put(h);
}

void ZipWriter::add_dir(const std::string& name, std::uint32_t mtime) {
  check_size(offset_);
  Record r;
  r.name = name;
  r.is_dir = true;
  r.offset = static_cast<std::uint32_t>(offset_);
  dos_time(mtime, r.time, r.date);
  local_header(r);
  records_.push_back(r);
}

void ZipWriter::begin_file(const std::string& name, std::uint32_t mtime) {
  check_size(offset_);
  Record r;
  r.name = name;
  r.method = 8;
  r.offset = static_cast<std::uint32_t>(offset_);
  dos_time(mtime, r.time, r.date);
  local_header(r);
  records_.push_back(r);
  z_ = z_stream{};
  if (deflateInit2(&z_, 3, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw ApiError(500, "zlib failed");
  in_file_ = true;
  in_size_ = out_size_ = 0;
  crc_ = crc32(0, nullptr, 0);
}

void ZipWriter::deflate_out(int flush) {
  char buffer[64 * 1024];
  do {
    z_.next_out = reinterpret_cast<Bytef*>(buffer);
    z_.avail_out = sizeof buffer;
    const int rc = deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) throw ApiError(500, "zlib failed");
    const std::size_t n = sizeof buffer - z_.avail_out;
    if (n) {
      sink_(buffer, n);
      offset_ += n;
      out_size_ += n;
    }
  } while (z_.avail_out == 0);
}

void ZipWriter::write(const char* data, std::size_t size) {
  crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
  in_size_ += size;
  check_size(in_size_);
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z_.avail_in = static_cast<uInt>(size);
  deflate_out(Z_NO_FLUSH);
}

void ZipWriter::end_file() {
  z_.next_in = nullptr;
  z_.avail_in = 0;
  deflate_out(Z_FINISH);
  deflateEnd(&z_);
  in_file_ = false;
  auto& r = records_.back();
  r.crc = crc_;
  r.compressed = static_cast<std::uint32_t>(out_size_);
  r.size = static_cast<std::uint32_t>(in_size_);
  std::string d;
  le32(d, 0x08074b50);
  le32(d, r.crc);
  le32(d, r.compressed);
  le32(d, r.size);
  put(d);
}

void ZipWriter::finish() {
  check_size(offset_);
  const std::uint64_t start = offset_;
  for (const auto& r : records_) {
    std::string c;
    le32(c, 0x02014b50);
    le16(c, 0x0314);  // made by: Unix
    le16(c, 20);
    le16(c, r.is_dir ? 0x0800 : 0x0808);
    le16(c, r.method);
    le16(c, r.time);
    le16(c, r.date);
    le32(c, r.crc);
    le32(c, r.compressed);
    le32(c, r.size);
    le16(c, static_cast<std::uint32_t>(r.name.size()));
    le16(c, 0);
    le16(c, 0);
    le16(c, 0);
    le16(c, 0);
    le32(c, r.is_dir ? ((040755u << 16) | 0x10) : (0100644u << 16));
    le32(c, r.offset);
    c += r.name;
    put(c);
  }
  check_size(offset_);
  if (records_.size() >= 0xFFFF)
    throw ApiError(413, "Folders with more than 65534 entries cannot be downloaded as a ZIP archive");
  std::string e;
  le32(e, 0x06054b50);
  le16(e, 0);
  le16(e, 0);
  le16(e, static_cast<std::uint32_t>(records_.size()));
  le16(e, static_cast<std::uint32_t>(records_.size()));
  le32(e, static_cast<std::uint32_t>(offset_ - start));
  le32(e, static_cast<std::uint32_t>(start));
  le16(e, 0);
  put(e);
}

}  // namespace zorva::ssh
