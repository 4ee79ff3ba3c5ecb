#pragma once
// A .sql file handed to the program on its command line, at start-up or by a second launch.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorva {

struct OpenFilePayload {
  std::string path;     // exactly as found among the arguments
  std::string content;  // the whole file, valid UTF-8, unchanged (BOM and line ends kept)
  nlohmann::ordered_json to_json() const { return {{"path", path}, {"content", content}}; }
};

// True when the path's metadata can be read (links followed; folders count).
using PathExists = std::function<bool(const std::string&)>;
bool stat_exists(const std::string& path);

// The first argument (argv[0] included) whose extension is "sql" in any ASCII case and that exists.
std::optional<std::string> find_sql_argument(const std::vector<std::string>& args,
                                             const PathExists& exists = stat_exists);

// The whole file as strict UTF-8; any failure (missing, folder, no access, invalid UTF-8) gives nothing.
std::optional<OpenFilePayload> read_open_file(const std::string& path);

// One process-wide slot: filled once at start-up, emptied by the first take.
class PendingOpenFile {
 public:
  void store(std::optional<OpenFilePayload> payload);
  std::optional<OpenFilePayload> take();

 private:
  std::mutex mu_;
  std::optional<OpenFilePayload> slot_;
};

}  // namespace zorva
