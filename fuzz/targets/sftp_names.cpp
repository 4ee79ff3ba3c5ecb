// Names a remote server sends in a listing, as the file browser uses them: the permission word, the
// base name an upload or download may take, a child's path, and the entry names of a folder downloaded
// as a ZIP (the folder's path within it plus each name), read back with the project's own ZIP reader.
#include "api/errors.h"
#include "common/zip_writer.h"
#include "jobs/import_readers.h"
#include "ssh/sftp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t mode = data[0] | (data[1] << 8) | (static_cast<std::uint32_t>(data[2] & 0x0f) << 16);
  const std::string word = ssh::mode_text(mode, data[3] & 1, data[3] & 2);
  if (word.size() != 10 || std::string("-dl").find(word[0]) == std::string::npos) std::abort();

  // The rest: names separated by NUL (the one byte no remote name holds); a name's first byte says
  // whether it is a folder (and opens a level) or a file.
  const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::vector<std::string> names;
  for (std::size_t start = 0; start <= rest.size() && names.size() < 64;) {
    std::size_t end = rest.find('\0', start);
    if (end == std::string::npos) end = rest.size();
    names.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  std::string zip;
  std::vector<std::pair<std::string, std::string>> written;  // entry name, contents
  {
    ZipWriter writer([&](const char* d, std::size_t n) { zip.append(d, n); });
    std::string prefix;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      try {
        const std::string base = ssh::safe_base_name(name);
        if (base.empty() || base == "." || base == ".." || base.find_first_of("/\\") != std::string::npos ||
            base.find('\0') != std::string::npos)
          std::abort();
      } catch (const ApiError&) {
      }
      // As a part of a ZIP entry's name: never a folder separator of any unpacker.
      if (ssh::zip_name_part(name).find_first_of("/\\") != std::string::npos) std::abort();
      (void)ssh::child_path(prefix, name);
      (void)ssh::valid_utf8(name);
      if (name.empty()) continue;
      if (name[0] & 1) {
        writer.add_dir(prefix + name + "/", 0);
        written.push_back({prefix + name + "/", ""});
        prefix += name + "/";
      } else {
        const std::string contents = "file " + std::to_string(i);
        writer.begin_file(prefix + name, static_cast<std::uint32_t>(i) * 86400u);
        writer.write(contents.data(), contents.size());
        writer.end_file();
        written.push_back({prefix + name, contents});
      }
    }
    writer.finish();
  }
  // Every entry comes back under the name it was written with, in order, with its bytes.
  importing::ZipReader reader(zip);
  const auto read_names = reader.names();
  if (read_names.size() != written.size()) std::abort();
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (read_names[i] != written[i].first) std::abort();
    std::string first;
    for (const auto& [name, contents] : written)
      if (name == written[i].first) {
        first = contents;
        break;
      }
    const auto got = reader.read(written[i].first);
    if (!got || *got != first) std::abort();
  }
  return 0;
}
