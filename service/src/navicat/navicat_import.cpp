#include "navicat/navicat_import.h"

#include "common/json.h"
#include "db/engine_registry.h"

// The low-level Blowfish calls are marked deprecated in OpenSSL 3 but remain the only way to run
// Blowfish without loading the legacy provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <expat.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace zorva::navicat {
namespace {

using Attributes = std::map<std::string, std::string>;  // keys lower-cased

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool valid_utf8_text(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    if (c == 0) return false;
    if (c < 0x80)
      extra = 0;
    else if ((c >> 5) == 0x6)
      extra = 1;
    else if ((c >> 4) == 0xE)
      extra = 2;
    else if ((c >> 3) == 0x1E)
      extra = 3;
    else
      return false;
    if (i + extra >= s.size() && extra > 0) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::optional<std::string> decrypt_aes(const std::string& data, const std::string& key, const std::string& iv) {
  if (key.size() != 16 || iv.size() != 16 || data.empty() || data.size() % 16 != 0) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  std::string out(data.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) != 1)
    return std::nullopt;
  if (EVP_DecryptUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) != 1)
    return std::nullopt;
  if (EVP_DecryptFinal_ex(ctx.get(), o + n1, &n2) != 1) return std::nullopt;  // bad padding: wrong cipher
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

std::optional<std::string> decrypt_blowfish(const std::string& data, const std::string& seed) {
  if (seed.empty() || data.empty()) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  if (EVP_Digest(seed.data(), seed.size(), digest, &digest_len, EVP_sha1(), nullptr) != 1) return std::nullopt;
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(digest_len), digest);
  unsigned char cv[8];
  std::fill(std::begin(cv), std::end(cv), 0xFF);
  BF_ecb_encrypt(cv, cv, &key, BF_ENCRYPT);  // the chaining value starts as the encrypted all-ones block

  std::string out;
  out.reserve(data.size());
  size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {
    unsigned char block[8], plain[8];
    std::copy_n(reinterpret_cast<const unsigned char*>(data.data() + i), 8, block);
    BF_ecb_encrypt(block, plain, &key, BF_DECRYPT);
    for (int k = 0; k < 8; ++k) {
      out.push_back(static_cast<char>(plain[k] ^ cv[k]));
      cv[k] ^= block[k];
    }
  }
  if (i < data.size()) {
    BF_ecb_encrypt(cv, cv, &key, BF_ENCRYPT);
    for (size_t k = 0; i + k < data.size(); ++k) out.push_back(static_cast<char>(data[i + k] ^ cv[k]));
  }
  return out;
}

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

// ---- XML ----

struct XmlState {
  std::vector<Attributes> connections;
  bool saw_connections_root = false;
};

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<XmlState*>(user);
  const std::string element = lower(name);
  if (element == "connections") st->saw_connections_root = true;
  if (element != "connection") return;
  Attributes a;
  for (int i = 0; atts[i] && atts[i + 1]; i += 2) a[lower(atts[i])] = atts[i + 1];
  st->connections.push_back(std::move(a));
}

std::vector<Attributes> parse_xml(const std::string& content) {
  XmlState st;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                                       XML_ParserFree);
  if (!parser) throw std::runtime_error("Out of memory while reading the Navicat file");
  XML_SetUserData(parser.get(), &st);
  XML_SetStartElementHandler(parser.get(), on_start);
  if (XML_Parse(parser.get(), content.data(), static_cast<int>(content.size()), XML_TRUE) == XML_STATUS_ERROR) {
    std::ostringstream msg;
    msg << "Invalid Navicat XML at line " << XML_GetCurrentLineNumber(parser.get()) << ": "
        << XML_ErrorString(XML_GetErrorCode(parser.get()));
    throw FormatError(msg.str());
  }
  if (!st.saw_connections_root && st.connections.empty())
    throw FormatError("This XML is not a Navicat connection list (no <Connections> element).");
  return st.connections;
}

// ---- JSON ----

Attributes attributes_of(const Json& object) {
  Attributes a;
  auto take = [&a](const Json& obj) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      std::string key = it.key();
      while (!key.empty() && (key[0] == '@' || key[0] == '-' || key[0] == '_')) key.erase(0, 1);
      const Json& v = it.value();
      if (v.is_string())
        a[lower(key)] = v.get<std::string>();
      else if (v.is_number_integer())
        a[lower(key)] = std::to_string(v.get<long long>());
      else if (v.is_number())
        a[lower(key)] = v.dump();
      else if (v.is_boolean())
        a[lower(key)] = v.get<bool>() ? "true" : "false";
    }
  };
  take(object);
  // Converters of XML to JSON put attributes under "$" or "_attributes".
  for (const char* holder : {"$", "_attributes", "attributes"}) {
    if (object.contains(holder) && object[holder].is_object()) take(object[holder]);
  }
  return a;
}

const Json* member(const Json& object, const char* name) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (lower(it.key()) == name) return &it.value();
  }
  return nullptr;
}

std::vector<Attributes> parse_json(const std::string& content) {
  Json doc;
  try {
    doc = zorva::parse_json_text(content);
  } catch (const zorva::JsonTooDeep& e) {
    throw FormatError(std::string("Invalid Navicat JSON: ") + e.what());
  } catch (const Json::parse_error& e) {
    throw FormatError(std::string("Invalid Navicat JSON: ") + e.what());
  }
  const Json* list = &doc;
  for (int depth = 0; depth < 3 && list->is_object(); ++depth) {
    const Json* next = member(*list, "connections");
    if (!next) next = member(*list, "connection");
    if (!next) break;
    list = next;
  }
  std::vector<Attributes> out;
  if (list->is_array()) {
    for (const Json& item : *list) {
      if (!item.is_object()) throw FormatError("Every entry of a Navicat JSON connection list must be an object.");
      out.push_back(attributes_of(item));
    }
  } else if (list->is_object() && list != &doc) {
    out.push_back(attributes_of(*list));
  } else if (list->is_object() && (member(doc, "conntype") || member(doc, "connectionname"))) {
    out.push_back(attributes_of(doc));
  } else {
    throw FormatError("This JSON is not a Navicat connection list (expected a list of connections).");
  }
  return out;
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

std::optional<std::string> decrypt_password(const std::string& hex, const CipherSettings& cipher) {
  auto data = from_hex(trim(hex));
  if (!data || data->empty()) return std::nullopt;
  if (auto plain = decrypt_aes(*data, cipher.aes_key, cipher.aes_iv); plain && valid_utf8_text(*plain)) return plain;
  if (auto plain = decrypt_blowfish(*data, cipher.blowfish_seed); plain && valid_utf8_text(*plain)) return plain;
  return std::nullopt;
}

std::optional<CipherSettings> load_cipher_settings(const std::filesystem::path& data_dir) {
  // Navicat encrypts the passwords it exports with fixed parameters, the same in every
  // installation. The values that read its files are:
  //   ZORVA_NAVICAT_AES_KEY=libcckeylibcckey   ZORVA_NAVICAT_AES_IV="libcciv libcciv "
  //   ZORVA_NAVICAT_BLOWFISH_SEED=3DC5CA39      (the key is the SHA-1 of this text)
  // or the same as {"aesKey": ..., "aesIv": ..., "blowfishSeed": ...} in navicat-cipher.json
  // inside the service's data folder. The environment wins over the file, field by field.
  CipherSettings s;
  const std::filesystem::path file = data_dir / "navicat-cipher.json";
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    Json doc;
    try {
      doc = zorva::parse_json_text(buf.str());
    } catch (const std::exception&) {
      throw std::runtime_error("navicat-cipher.json in the data folder is not valid JSON");
    }
    if (!doc.is_object()) throw std::runtime_error("navicat-cipher.json in the data folder must hold a JSON object");
    auto read = [&doc](const char* key) {
      return doc.contains(key) && doc[key].is_string() ? doc[key].get<std::string>() : std::string();
    };
    s.aes_key = read("aesKey");
    s.aes_iv = read("aesIv");
    s.blowfish_seed = read("blowfishSeed");
  }
  auto env = [](const char* name, std::string& target) {
    if (const char* v = std::getenv(name); v && *v) target = v;
  };
  env("ZORVA_NAVICAT_AES_KEY", s.aes_key);
  env("ZORVA_NAVICAT_AES_IV", s.aes_iv);
  env("ZORVA_NAVICAT_BLOWFISH_SEED", s.blowfish_seed);
  if (!s.any()) return std::nullopt;
  return s;
}

ImportResult parse_connections(const std::string& content, const CipherSettings* cipher) {
  std::string text = content;
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // byte-order mark
  const std::string t = trim(text);
  if (t.empty()) throw FormatError("The Navicat text is empty.");

  std::vector<Attributes> entries;
  if (t[0] == '<')
    entries = parse_xml(t);
  else if (t[0] == '{' || t[0] == '[')
    entries = parse_json(t);
  else
    throw FormatError("The text is neither Navicat XML (.ncx) nor JSON.");
  if (entries.empty()) throw FormatError("The Navicat file holds no connections.");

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
      if (engine.kind == EngineKind::Document) {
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
