// A backup of saved connections given to the restore call: the body as the router reads it, then the
// store's restore in either mode. Whatever is accepted is kept in connections.json without a secret
// field, and a store opened again from the files holds the same profiles in the same order.
#include "api/errors.h"
#include "common/json.h"
#include "store/connection_store.h"
#include "store/secret_store.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace zorva;
namespace fs = std::filesystem;

namespace {

// A folder of this process in memory (the store syncs every write, which is slow on a disk), named by
// its id; those of fuzzing processes that have ended are removed first.
const fs::path& folder() {
  static const fs::path dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string prefix = "zorva-fuzz-restore-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string pid = name.substr(prefix.size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
    fs::path own = base / (prefix + std::to_string(::getpid()));
    fs::create_directories(own, ec);
    fs::permissions(own, fs::perms::owner_all, ec);
    return own;
  }();
  return dir;
}

std::string id_of(const Json& profile) {
  if (!profile.is_object() || !profile.contains("id")) return "";
  const Json& id = profile["id"];
  return id.is_string() ? id.get<std::string>() : id.is_number() ? id.dump() : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  Json request;
  try {
    request = parse_json_text(body);
  } catch (const std::exception&) {
    return 0;  // answered 400 before the store sees it
  }
  if (!request.is_object() || !request.contains("connections")) return 0;
  const fs::path file = folder() / "connections.json";
  std::error_code ec;
  fs::remove(file, ec);
  fs::remove(folder() / "secrets.json", ec);
  Json restored;
  {
    ConnectionStore store(file, make_secret_store(folder(), "file"));
    // A profile already saved, so that merge and replace both have something to keep or drop.
    store.save(Json{{"id", "conn_saved"}, {"name", "saved"}, {"password", "stored-secret"}});
    try {
      std::string mode = "merge";
      if (request.contains("mode") && request["mode"].is_string()) mode = request["mode"].get<std::string>();
      restored = store.restore(request["connections"], mode);
    } catch (const ApiError&) {
      return 0;
    } catch (const std::exception&) {
      return 0;  // answered 500; a crash is what is looked for
    }
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const Json plain = Json::parse(text.str());
  for (const auto& profile : plain)
    for (const auto& field : secret_fields())
      if (profile.contains(field)) std::abort();
  ConnectionStore again(file, make_secret_store(folder(), "file"));
  const Json reread = again.list();
  if (reread.size() != restored.size()) std::abort();
  for (std::size_t i = 0; i < reread.size(); ++i)
    if (id_of(reread[i]) != id_of(restored[i])) std::abort();
  return 0;
}
