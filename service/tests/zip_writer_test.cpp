// The streaming ZIP writer, read back by Debian's unzip and by Python's zipfile: names (UTF-8 and
// not), empty entries, folders, CRCs, and the ZIP64 records written once sizes, offsets or the
// entry count pass their 32- and 16-bit fields (the limits lowered so no test writes 4 GiB).
#include "common/zip_writer.h"
#include "jobs/import_readers.h"
#include "support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace zorva;
using namespace zorva::test;

namespace {

// What Python's zipfile reads: per entry its name, UTF-8 flag, size and contents' CRC
// (checked by reading every byte), one line each.
const char* const kPythonLister = R"PY(
import sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        data = z.read(info)
        line = "%s|%d|%d|%08x\n" % (info.filename, bool(info.flag_bits & 0x800), len(data), zlib.crc32(data))
        sys.stdout.buffer.write(line.encode("utf-8"))
)PY";

struct Entry {
  std::string name;
  std::string data;
  bool dir = false;
  bool hint = false;  // the size is given when the entry starts
};

std::string write_archive(const std::vector<Entry>& entries, ZipWriter::Options options) {
  std::string out;
  ZipWriter zip([&](const char* d, std::size_t n) { out.append(d, n); }, options);
  for (const auto& e : entries) {
    if (e.dir) {
      zip.add_dir(e.name, 1700000000);
      continue;
    }
    zip.begin_file(e.name, 1700000000, e.hint ? std::optional<std::uint64_t>(e.data.size()) : std::nullopt);
    // In uneven pieces, as a transfer hands them over.
    for (std::size_t at = 0; at < e.data.size();) {
      const std::size_t n = std::min<std::size_t>(e.data.size() - at, 1 + at % 7919);
      zip.write(e.data.data() + at, n);
      at += n;
    }
    zip.end_file();
  }
  zip.finish();
  return out;
}

std::string crc_hex(const std::string& data) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  return text;
}

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

std::vector<Entry> sample_entries() {
  return {
      {"readme.txt", "hello, archive\n"},
      {"empty.bin", ""},
      {"docs/", "", true},
      {"docs/caf\xC3\xA9 \xF0\x9F\x98\x80.txt", "utf-8 name\n"},
      {"latin1-\xE9.txt", "a name that is not UTF-8\n"},
      {"docs/noise.bin", noise(300000, 7), false, true},
      {"docs/repeat.txt", std::string(500000, 'z')},
  };
}

}  // namespace

TEST(ZipWriter, ArchivesReadBackInUnzipPythonAndTheImportReader) {
  struct Case {
    const char* name;
    ZipWriter::Options options;
    bool zip64;
  };
  ZipWriter::Options plain;
  ZipWriter::Options forced;  // every size and offset past 100 bytes, and more than 3 entries, in ZIP64 form
  forced.zip64_from = 100;
  forced.zip64_entries = 3;
  ZipWriter::Options sizes_only;  // 64-bit sizes and offsets, a 16-bit entry count
  sizes_only.zip64_from = 1000;
  const std::vector<Case> cases = {{"plain", plain, false}, {"zip64", forced, true}, {"zip64 sizes", sizes_only, true}};
  TempDir dir;
  const auto entries = sample_entries();
  const auto script = dir.path() / "list.py";
  std::ofstream(script) << kPythonLister;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = write_archive(entries, c.options);
    const auto file = dir.path() / (std::string(c.name) + ".zip");
    std::ofstream(file, std::ios::binary) << bytes;

    const ShellRun tested = run_shell("unzip -t " + shell_quoted(file));
    EXPECT_EQ(tested.status, 0) << tested.output;
    EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;
    const ShellRun python_test = run_shell("python3 -m zipfile -t " + shell_quoted(file));
    EXPECT_EQ(python_test.status, 0) << python_test.output;

    std::string expected;
    for (const auto& e : entries) {
      // A name without the UTF-8 flag is read as code page 437, where 0xE9 is a capital theta.
      const bool utf8 = e.name.find("\xE9.txt") == std::string::npos;
      expected += (utf8 ? e.name : std::string("latin1-\xCE\x98.txt")) + "|" + (utf8 ? "1" : "0") + "|" +
                  std::to_string(e.data.size()) + "|" + crc_hex(e.data) + "\n";
    }
    const ShellRun listed = run_shell("python3 " + shell_quoted(script) + " " + shell_quoted(file));
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listed.output, expected);

    // ZIP64 records are there exactly when a limit was passed.
    const bool has_end64 = bytes.find(std::string("PK\x06\x06", 4)) != std::string::npos;
    EXPECT_EQ(has_end64, c.zip64);
    const ShellRun info = run_shell("zipinfo -v " + shell_quoted(file));
    EXPECT_EQ(info.status, 0) << info.output;

    importing::ZipReader reader(bytes);
    for (const auto& e : entries) {
      if (e.dir) continue;
      EXPECT_EQ(reader.read(e.name), std::optional<std::string>(e.data)) << e.name;
    }
  }
}

TEST(ZipWriter, AnEntryThatOutgrowsThirtyTwoBitsUnannouncedStillReadsBack) {
  // No size hint: the local header promised nothing, so the sizes go to the directory in ZIP64 form
  // and the data descriptor widens.
  ZipWriter::Options options;
  options.zip64_from = 4096;
  const std::vector<Entry> entries = {{"small.txt", "x"}, {"grows.bin", noise(20000, 3)}, {"after.txt", "y"}};
  TempDir dir;
  const auto file = dir.path() / "grows.zip";
  std::ofstream(file, std::ios::binary) << write_archive(entries, options);
  const ShellRun tested = run_shell("unzip -t " + shell_quoted(file));
  EXPECT_EQ(tested.status, 0) << tested.output;
  const ShellRun python_test = run_shell("python3 -m zipfile -t " + shell_quoted(file));
  EXPECT_EQ(python_test.status, 0) << python_test.output;
  const ShellRun extracted = run_shell("unzip -p " + shell_quoted(file) + " grows.bin | cksum");
  const auto raw = dir.path() / "grows.raw";
  std::ofstream(raw, std::ios::binary) << entries[1].data;
  EXPECT_EQ(extracted.output, run_shell("cksum < " + shell_quoted(raw)).output);
}

TEST(ZipWriter, MisuseIsRefusedAndNothingFollowsTheDirectory) {
  std::string out;
  ZipWriter zip([&](const char* d, std::size_t n) { out.append(d, n); });
  EXPECT_THROW(zip.write("x", 1), std::logic_error) << "a write outside an entry";
  EXPECT_THROW(zip.begin_file(""), std::runtime_error) << "an entry needs a name";
  zip.begin_file("a.txt");
  EXPECT_THROW(zip.begin_file("b.txt"), std::logic_error) << "one entry at a time";
  EXPECT_THROW(zip.finish(), std::logic_error) << "the directory waits for the open entry";
  zip.end_file();
  zip.finish();
  EXPECT_THROW(zip.add_file("c.txt", "c"), std::logic_error);
  EXPECT_EQ(out.size(), zip.bytes_written());
  importing::ZipReader reader(out);
  EXPECT_EQ(reader.names(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(reader.read("a.txt"), std::optional<std::string>(""));
}

// The 20 bytes before the end record are the last entry's name here: a name that looks like a ZIP64
// locator is a name, and the archive reads back; an end record that does need the 64-bit one still
// refuses an archive without it.
TEST(ZipWriter, ANameThatLooksLikeAZip64LocatorIsAName) {
  const std::string name = std::string("aPK\x06\x07", 5) + std::string(13, '\x01') + "end";
  std::string out;
  {
    ZipWriter zip([&](const char* d, std::size_t n) { out.append(d, n); });
    zip.add_file(name, "contents");
    zip.finish();
  }
  ASSERT_EQ(out.substr(out.size() - 22 - 20, 4), std::string("PK\x06\x07", 4)) << "the name sits where a locator would";
  importing::ZipReader reader(out);
  EXPECT_EQ(reader.names(), std::vector<std::string>{name});
  EXPECT_EQ(reader.read(name), std::optional<std::string>("contents"));

  std::string wide = out;
  wide.replace(wide.size() - 22 + 16, 4, "\xFF\xFF\xFF\xFF");  // the directory's offset said to be 64-bit
  EXPECT_THROW(importing::ZipReader{wide}, importing::ImportError);
}
