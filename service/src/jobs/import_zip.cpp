// The ZIP archive an xlsx workbook is: the central directory read from the end, each entry's bytes
// stored or deflated, checked against its declared size and CRC and capped, so that a crafted archive
// cannot make the service unpack without end.
#include "jobs/import_readers.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace zorva::importing {

namespace {

std::uint32_t u16(std::string_view d, size_t at) {
  if (at + 2 > d.size()) throw ImportError("The xlsx file is damaged or cut short");
  return static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8);
}
std::uint32_t u32(std::string_view d, size_t at) { return u16(d, at) | (u16(d, at + 2) << 16); }
std::uint64_t u64(std::string_view d, size_t at) {
  return u32(d, at) | (static_cast<std::uint64_t>(u32(d, at + 4)) << 32);
}

constexpr std::uint32_t kWide = 0xFFFFFFFFu;  // a 32-bit field whose value is in the ZIP64 extra field

}  // namespace

ZipReader::ZipReader(std::string_view archive, ZipLimits limits) : data_(archive), limits_(limits) {
  if (archive.size() < 22) throw ImportError("The xlsx file is damaged or cut short (no ZIP directory)");
  // The end-of-directory record is in the last 64 KiB + 22 bytes.
  size_t eocd = std::string_view::npos;
  const size_t lowest = archive.size() > 65557 ? archive.size() - 65557 : 0;
  for (size_t at = archive.size() - 22 + 1; at-- > lowest;) {
    if (u32(archive, at) == 0x06054b50) {
      eocd = at;
      break;
    }
  }
  if (eocd == std::string_view::npos) throw ImportError("The xlsx file is damaged or cut short (no ZIP directory)");
  std::uint64_t count = u16(archive, eocd + 10);
  std::uint64_t dir_size = u32(archive, eocd + 12);
  std::uint64_t dir_offset = u32(archive, eocd + 16);
  std::uint64_t dir_end = eocd;
  // A ZIP64 archive: its locator sits just before the end record and points at the 64-bit end record.
  // Those bytes may also be the end of the last entry's name, so a locator whose record is not there is
  // taken for such a name, unless the end record says the 64-bit one is needed.
  const bool needs64 = count == 0xFFFF || dir_size == kWide || dir_offset == kWide;
  const bool located = eocd >= 20 && u32(archive, eocd - 20) == 0x07064b50;
  const std::uint64_t end64 = located ? u64(archive, eocd - 20 + 8) : 0;
  const bool valid64 = located && end64 <= eocd - 20 && u32(archive, end64) == 0x06064b50;
  if (needs64 && !valid64) throw ImportError("The xlsx file is damaged or cut short (bad ZIP64 directory)");
  if (valid64) {
    count = u64(archive, end64 + 32);
    dir_size = u64(archive, end64 + 40);
    dir_offset = u64(archive, end64 + 48);
    dir_end = end64;
  }
  if (dir_offset > dir_end || dir_size > dir_end - dir_offset || count > dir_size / 46)
    throw ImportError("The xlsx file is damaged or cut short (bad ZIP directory)");
  size_t at = dir_offset;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (u32(archive, at) != 0x02014b50) throw ImportError("The xlsx file is damaged (bad ZIP directory entry)");
    Entry e;
    e.method = static_cast<std::uint16_t>(u16(archive, at + 10));
    e.crc = u32(archive, at + 16);
    e.compressed = u32(archive, at + 20);
    e.size = u32(archive, at + 24);
    const std::uint32_t name_len = u16(archive, at + 28), extra_len = u16(archive, at + 30),
                        comment_len = u16(archive, at + 32);
    e.local_offset = u32(archive, at + 42);
    if (at + 46 + name_len + extra_len > archive.size())
      throw ImportError("The xlsx file is damaged (bad ZIP directory entry)");
    e.name = std::string(archive.substr(at + 46, name_len));
    // 64-bit values, in this order, for the fields that hold 0xFFFFFFFF.
    std::uint64_t* wide[] = {&e.size, &e.compressed, &e.local_offset};
    if (e.size == kWide || e.compressed == kWide || e.local_offset == kWide) {
      const std::string_view extra = archive.substr(at + 46 + name_len, extra_len);
      bool found = false;
      for (size_t x = 0; x + 4 <= extra.size();) {
        const std::uint32_t id = u16(extra, x), len = u16(extra, x + 2);
        if (x + 4 + len > extra.size()) break;
        if (id == 0x0001) {
          size_t field = x + 4;
          for (std::uint64_t* value : wide) {
            if (*value != kWide) continue;
            if (field + 8 > x + 4 + len) throw ImportError("The xlsx file is damaged (bad ZIP64 entry)");
            *value = u64(extra, field);
            field += 8;
          }
          found = true;
          break;
        }
        x += 4 + len;
      }
      if (!found) throw ImportError("The xlsx file is damaged (bad ZIP64 entry)");
    }
    entries_.push_back(std::move(e));
    at += 46 + name_len + extra_len + comment_len;
  }
}

std::vector<std::string> ZipReader::names() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

std::optional<std::string> ZipReader::read(const std::string& name) {
  std::string out;
  if (!stream(name, [&](std::string_view chunk) { out.append(chunk); })) return std::nullopt;
  return out;
}

bool ZipReader::stream(const std::string& name, const std::function<void(std::string_view)>& sink) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
  if (it == entries_.end()) return false;
  const Entry& e = *it;
  if (u32(data_, e.local_offset) != 0x04034b50)
    throw ImportError("The xlsx file is damaged (bad ZIP entry " + name + ")");
  const size_t start = e.local_offset + 30 + u16(data_, e.local_offset + 26) + u16(data_, e.local_offset + 28);
  if (start > data_.size() || e.compressed > data_.size() - start)
    throw ImportError("The xlsx file is cut short (entry " + name + " is incomplete)");
  if (e.size > limits_.entry_bytes || produced_ + e.size > limits_.total_bytes)
    throw ImportError("The xlsx file unpacks to more than the import allows (" + name + ")");
  const std::string_view packed = data_.substr(start, e.compressed);
  std::uint64_t produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  auto deliver = [&](const char* data, std::size_t size) {
    produced += size;
    if (produced > e.size) throw ImportError("The xlsx file is damaged (entry " + name + " has the wrong size)");
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    sink(std::string_view(data, size));
  };
  constexpr std::size_t kChunk = 64 * 1024;
  if (e.method == 0) {
    for (size_t at = 0; at < packed.size(); at += kChunk)
      deliver(packed.data() + at, std::min(kChunk, packed.size() - at));
  } else if (e.method == 8) {
    // Inflated in chunks and only up to the declared size: an entry that would unpack to more is refused.
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw ImportError("Cannot unpack the xlsx file");
    std::unique_ptr<z_stream, int (*)(z_stream*)> end_guard(&zs, inflateEnd);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    std::string chunk(kChunk, '\0');
    int rc = Z_OK;
    while (rc == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
      zs.avail_out = static_cast<uInt>(chunk.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) break;
      deliver(chunk.data(), chunk.size() - zs.avail_out);
      if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) break;  // input ended before the stream did
    }
    if (rc != Z_STREAM_END)
      throw ImportError("The xlsx file is damaged or cut short (entry " + name + " does not unpack)");
  } else {
    throw ImportError("The xlsx file uses an unsupported ZIP compression method (" + std::to_string(e.method) + ")");
  }
  if (produced != e.size) throw ImportError("The xlsx file is damaged (entry " + name + " has the wrong size)");
  if (crc != e.crc) throw ImportError("The xlsx file is damaged (entry " + name + " fails its checksum)");
  produced_ += produced;
  return true;
}

}  // namespace zorva::importing
