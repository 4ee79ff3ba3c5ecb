// A Navicat file's connections mapped to our profiles: the engine by the file's kind (others are
// listed as skipped), defaults where the file says nothing, passwords only where a configured cipher
// recovers them, and never a key file read from a path the file names.
#include "navicat/navicat_parts.h"

#include "common/json.h"
#include "db/engine_registry.h"

#include <cstdlib>
#include <initializer_list>
#include <map>

namespace zorva::navicat {
namespace {

using parts::Attributes;
using parts::lower;
using parts::trim;

bool truthy(const std::string& value) {
  const std::string v = lower(trim(value));
  return v == "true" || v == "1" || v == "yes";
}

std::string attr(const Attributes& a, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    auto it = a.find(lower(n));
    if (it != a.end() && !trim(it->second).empty()) return it->second;
  }
  return "";
}

int port_or(const std::string& text, int fallback) {
  const std::string t = trim(text);
  if (t.empty()) return fallback;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (*end != '\0' || v <= 0 || v > 65535) return fallback;
  return static_cast<int>(v);
}

}  // namespace

std::string map_kind(const std::string& navicat_kind) {
  // The file's own names of engines, besides the ids and aliases every profile may use.
  static const std::map<std::string, std::string> kinds = {{"pgsql", "postgres"}, {"sqlserver", "mssql"}};
  const std::string kind = lower(trim(navicat_kind));
  if (auto it = kinds.find(kind); it != kinds.end()) return it->second;
  const EngineEntry* engine = find_engine(kind);
  return engine ? engine->id : "";
}

ImportResult parse_connections(const std::string& content, const CipherSettings* cipher) {
  const std::vector<Attributes> entries = parts::read_entries(content);

  ImportResult result;
  int unrecovered = 0;
  std::vector<std::string> key_files;
  int index = 0;
  for (const Attributes& a : entries) {
    ++index;
    std::string name = trim(attr(a, {"ConnectionName", "Name", "ConnName"}));
    if (name.empty()) name = "Navicat " + std::to_string(index);
    const std::string kind = trim(attr(a, {"ConnType", "ConnectionType", "Type"}));
    const std::string type = map_kind(kind);
    if (type.empty()) {
      result.skipped.push_back(name + " (" + (kind.empty() ? std::string("no kind") : kind) + ")");
      continue;
    }
    const EngineEntry& engine = engine_entry(type);

    auto secret = [&](const std::string& hex) -> std::string {
      if (trim(hex).empty()) return "";
      ++result.passwords_found;
      if (cipher) {
        if (auto plain = decrypt_password(hex, *cipher)) {
          ++result.passwords_recovered;
          return *plain;
        }
      }
      ++unrecovered;
      return "";
    };

    Json p = Json::object();
    p["name"] = name;
    p["type"] = type;
    p["environment"] = engine.file_based() ? "local" : "development";
    if (engine.file_based()) {
      p["filePath"] = trim(attr(a, {"DatabaseFileName", "DatabaseFile", "FilePath", "FileName", "Database"}));
      p["database"] = engine.default_database;
      p["host"] = "";
    } else {
      p["host"] = trim(attr(a, {"Host", "HostName", "Server"}));
      if (p["host"].get<std::string>().empty()) p["host"] = "127.0.0.1";
      p["port"] = port_or(attr(a, {"Port"}), engine.default_port);
      p["user"] = attr(a, {"UserName", "User", "Username"});
      p["password"] = secret(attr(a, {"Password"}));
      std::string database = trim(attr(a, {"Database", "InitialDatabase", "DefaultDatabase"}));
      p["database"] = database.empty() ? engine.default_database : database;
      if (engine.can(Capability::Document)) {
        std::string auth = trim(attr(a, {"AuthSource", "AuthDatabase", "AuthenticationDatabase"}));
        p["authSource"] = auth.empty() ? "admin" : auth;
      }
      p["ssl"] = truthy(attr(a, {"SSL", "UseSSL"}));
    }
    const bool ssh = truthy(attr(a, {"SSH", "UseSSH"}));
    p["useSsh"] = ssh;
    p["sshHost"] = ssh ? trim(attr(a, {"SSH_Host", "SSHHost"})) : "";
    p["sshPort"] = port_or(attr(a, {"SSH_Port", "SSHPort"}), 22);
    p["sshUsername"] = ssh ? attr(a, {"SSH_UserName", "SSH_Username", "SSHUserName"}) : "";
    p["sshPassword"] = "";
    if (ssh) {
      const std::string method = lower(trim(attr(a, {"SSH_AuthenMethod", "SSHAuthenMethod"})));
      if (method == "publickey") {
        // Navicat keeps only the path of a key file. We never read files named by imported text.
        const std::string path = trim(attr(a, {"SSH_PrivateKey", "SSHPrivateKey"}));
        key_files.push_back(name + (path.empty() ? "" : " (" + path + ")"));
      } else {
        p["sshPassword"] = secret(attr(a, {"SSH_Password", "SSHPassword"}));
      }
    }
    p["isSshOnly"] = false;
    result.profiles.push_back(std::move(p));
  }

  if (unrecovered > 0) {
    if (!cipher) {
      result.warnings.push_back(
          "Passwords were not imported: the Navicat cipher setting is not configured on this service. "
          "Enter the passwords when you edit the connections.");
    } else {
      result.warnings.push_back(std::to_string(unrecovered) +
                                " password(s) could not be decrypted and were left empty.");
    }
  }
  if (!key_files.empty()) {
    std::string list;
    for (const auto& k : key_files) list += (list.empty() ? "" : ", ") + k;
    result.warnings.push_back("SSH key files are not imported; add the key when you edit: " + list);
  }
  return result;
}

}  // namespace zorva::navicat
