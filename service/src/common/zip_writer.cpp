#include "common/zip_writer.h"

#include "common/utf8.h"

#include <zlib.h>

#include <ctime>
#include <stdexcept>

namespace zorva {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50, kDescriptor = 0x08074b50, kCentralHeader = 0x02014b50,
                        kEnd = 0x06054b50, kEnd64 = 0x06064b50, kEnd64Locator = 0x07064b50;
constexpr std::uint16_t kFlagDescriptor = 0x0008, kFlagUtf8 = 0x0800;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kVersion = 20, kVersionZip64 = 45;
constexpr std::uint16_t kMadeByUnix = 3 << 8;

void le16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le32(std::string& out, std::uint64_t v) {
  le16(out, v & 0xFFFF);
  le16(out, (v >> 16) & 0xFFFF);
}
void le64(std::string& out, std::uint64_t v) {
  le32(out, v & 0xFFFFFFFFu);
  le32(out, v >> 32);
}

void dos_time(std::uint32_t seconds, std::uint16_t& time, std::uint16_t& date) {
  std::time_t t = seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  if (seconds == 0 || tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace

struct ZipWriter::Deflater {
  z_stream z{};
};

ZipWriter::ZipWriter(Sink sink) : ZipWriter(std::move(sink), Options{}) {}

ZipWriter::ZipWriter(Sink sink, Options options) : sink_(std::move(sink)), options_(options) {}

ZipWriter::~ZipWriter() { end_deflate(); }

void ZipWriter::end_deflate() {
  if (z_) deflateEnd(&z_->z);
  z_.reset();
}

void ZipWriter::put(const std::string& bytes) {
  sink_(bytes.data(), bytes.size());
  offset_ += bytes.size();
}

ZipWriter::Record ZipWriter::start_record(const std::string& name, std::uint32_t mtime) {
  if (finished_) throw std::logic_error("ZIP archive already finished");
  if (in_file_) throw std::logic_error("ZIP entry still open");
  if (name.empty() || name.size() > 0xFFFF) throw std::runtime_error("ZIP entry name is empty or too long: " + name);
  Record r;
  r.name = name;
  r.offset = offset_;
  r.utf8 = text::valid_utf8(name);
  dos_time(mtime, r.time, r.date);
  return r;
}

void ZipWriter::local_header(const Record& r, bool zip64) {
  std::string h;
  le32(h, kLocalHeader);
  le16(h, zip64 ? kVersionZip64 : kVersion);
  le16(h, (r.utf8 ? kFlagUtf8 : 0) | (r.is_dir ? 0 : kFlagDescriptor));
  le16(h, r.method);
  le16(h, r.time);
  le16(h, r.date);
  le32(h, 0);  // CRC and sizes follow the data
  le32(h, zip64 ? 0xFFFFFFFFu : 0);
  le32(h, zip64 ? 0xFFFFFFFFu : 0);
  le16(h, r.name.size());
  le16(h, zip64 ? 20 : 0);
  h += r.name;
  if (zip64) {
    le16(h, kZip64Extra);
    le16(h, 16);
    le64(h, 0);
    le64(h, 0);
  }
  put(h);
}

void ZipWriter::add_dir(const std::string& name, std::uint32_t mtime) {
  Record r = start_record(name, mtime);
  r.is_dir = true;
  local_header(r, false);
  records_.push_back(std::move(r));
}

void ZipWriter::begin_file(const std::string& name, std::uint32_t mtime, std::optional<std::uint64_t> expected_size) {
  Record r = start_record(name, mtime);
  r.method = 8;
  // Deflate can grow incompressible data slightly: the margin keeps such an entry in ZIP64 form.
  local_zip64_ = expected_size && *expected_size + *expected_size / 256 + 65536 >= options_.zip64_from;
  local_header(r, local_zip64_);
  records_.push_back(std::move(r));
  z_ = std::make_unique<Deflater>();
  if (deflateInit2(&z_->z, options_.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    z_.reset();
    throw std::runtime_error("zlib could not start a ZIP entry");
  }
  in_file_ = true;
  in_size_ = out_size_ = 0;
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

void ZipWriter::deflate_out(int flush) {
  char buffer[64 * 1024];
  z_stream& z = z_->z;
  int rc = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib failed while writing a ZIP entry");
    const std::size_t n = sizeof buffer - z.avail_out;
    if (n) {
      sink_(buffer, n);
      offset_ += n;
      out_size_ += n;
    }
  } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void ZipWriter::write(const char* data, std::size_t size) {
  if (!in_file_) throw std::logic_error("ZIP write outside an entry");
  // zlib counts in 32 bits: large buffers go in slices.
  constexpr std::size_t kSlice = 1u << 30;
  while (size > 0) {
    const std::size_t n = size < kSlice ? size : kSlice;
    crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n)));
    in_size_ += n;
    z_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_->z.avail_in = static_cast<uInt>(n);
    deflate_out(Z_NO_FLUSH);
    data += n;
    size -= n;
  }
}

void ZipWriter::end_file() {
  if (!in_file_) throw std::logic_error("ZIP entry not open");
  z_->z.next_in = nullptr;
  z_->z.avail_in = 0;
  deflate_out(Z_FINISH);
  end_deflate();
  in_file_ = false;
  auto& r = records_.back();
  r.crc = crc_;
  r.compressed = out_size_;
  r.size = in_size_;
  // 64-bit sizes when the local header announced them, or when the entry outgrew 32 bits anyway.
  const bool wide = local_zip64_ || r.size >= options_.zip64_from || r.compressed >= options_.zip64_from;
  std::string d;
  le32(d, kDescriptor);
  le32(d, r.crc);
  if (wide) {
    le64(d, r.compressed);
    le64(d, r.size);
  } else {
    le32(d, r.compressed);
    le32(d, r.size);
  }
  put(d);
}

void ZipWriter::add_file(const std::string& name, std::string_view data, std::uint32_t mtime) {
  begin_file(name, mtime, data.size());
  write(data);
  end_file();
}

void ZipWriter::finish() {
  if (in_file_) throw std::logic_error("ZIP entry still open");
  if (finished_) throw std::logic_error("ZIP archive already finished");
  finished_ = true;
  const std::uint64_t limit = options_.zip64_from;
  const std::uint64_t start = offset_;
  for (const auto& r : records_) {
    std::string extra;
    if (r.size >= limit) le64(extra, r.size);
    if (r.compressed >= limit) le64(extra, r.compressed);
    if (r.offset >= limit) le64(extra, r.offset);
    std::string c;
    le32(c, kCentralHeader);
    const std::uint16_t version = extra.empty() ? kVersion : kVersionZip64;
    le16(c, kMadeByUnix | version);
    le16(c, version);
    le16(c, (r.utf8 ? kFlagUtf8 : 0) | (r.is_dir ? 0 : kFlagDescriptor));
    le16(c, r.method);
    le16(c, r.time);
    le16(c, r.date);
    le32(c, r.crc);
    le32(c, r.compressed >= limit ? 0xFFFFFFFFu : r.compressed);
    le32(c, r.size >= limit ? 0xFFFFFFFFu : r.size);
    le16(c, r.name.size());
    le16(c, extra.empty() ? 0 : extra.size() + 4);
    le16(c, 0);  // comment
    le16(c, 0);  // disk
    le16(c, 0);  // internal attributes
    le32(c, r.is_dir ? ((040755u << 16) | 0x10) : (0100644u << 16));
    le32(c, r.offset >= limit ? 0xFFFFFFFFu : r.offset);
    c += r.name;
    if (!extra.empty()) {
      le16(c, kZip64Extra);
      le16(c, extra.size());
      c += extra;
    }
    put(c);
  }
  const std::uint64_t size = offset_ - start, count = records_.size();
  const bool many = count >= options_.zip64_entries;
  if (many || start >= limit || size >= limit) {
    const std::uint64_t end64 = offset_;
    std::string z;
    le32(z, kEnd64);
    le64(z, 44);  // the record's size after this field
    le16(z, kMadeByUnix | kVersionZip64);
    le16(z, kVersionZip64);
    le32(z, 0);
    le32(z, 0);
    le64(z, count);
    le64(z, count);
    le64(z, size);
    le64(z, start);
    le32(z, kEnd64Locator);
    le32(z, 0);
    le64(z, end64);
    le32(z, 1);
    put(z);
  }
  std::string e;
  le32(e, kEnd);
  le16(e, 0);
  le16(e, 0);
  le16(e, many ? 0xFFFFu : count);
  le16(e, many ? 0xFFFFu : count);
  le32(e, size >= limit ? 0xFFFFFFFFu : size);
  le32(e, start >= limit ? 0xFFFFFFFFu : start);
  le16(e, 0);
  put(e);
}

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries, ZipWriter::Options options) {
  std::string out;
  ZipWriter zip([&](const char* d, std::size_t n) { out.append(d, n); }, options);
  for (const auto& [name, data] : entries) zip.add_file(name, data);
  zip.finish();
  return out;
}

}  // namespace zorva
