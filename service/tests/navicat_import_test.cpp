// Navicat connection files: parsing, kind mapping, password recovery and the cipher setting.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "navicat/navicat_import.h"
#include "support.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef ZORVA_NAVICAT_FIXTURES
#error "ZORVA_NAVICAT_FIXTURES must name the fixture folder"
#endif

using zorva::navicat::CipherSettings;
using zorva::navicat::FormatError;
using zorva::navicat::Json;
using zorva::navicat::parse_connections;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZORVA_NAVICAT_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

CipherSettings published() { return {"libcckeylibcckey", "libcciv libcciv ", "3DC5CA39"}; }

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The older exports' scheme, written forwards so that the reader can be checked against it.
std::string blowfish_encrypt(const std::string& plain, const std::string& seed) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(seed.data(), seed.size(), digest, &len, EVP_sha1(), nullptr);
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(len), digest);
  unsigned char cv[8];
  std::fill(std::begin(cv), std::end(cv), 0xFF);
  BF_ecb_encrypt(cv, cv, &key, BF_ENCRYPT);
  std::string out;
  size_t i = 0;
  for (; i + 8 <= plain.size(); i += 8) {
    unsigned char block[8];
    for (int k = 0; k < 8; ++k) block[k] = static_cast<unsigned char>(plain[i + k]) ^ cv[k];
    BF_ecb_encrypt(block, block, &key, BF_ENCRYPT);
    for (int k = 0; k < 8; ++k) {
      cv[k] ^= block[k];
      out.push_back(static_cast<char>(block[k]));
    }
  }
  if (i < plain.size()) {
    BF_ecb_encrypt(cv, cv, &key, BF_ENCRYPT);
    for (size_t k = 0; i + k < plain.size(); ++k) out.push_back(static_cast<char>(plain[i + k] ^ cv[k]));
  }
  return hex(out);
}

const Json* by_name(const std::vector<Json>& profiles, const std::string& name) {
  for (const Json& p : profiles)
    if (p.value("name", "") == name) return &p;
  return nullptr;
}

class EnvGuard {
 public:
  explicit EnvGuard(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~EnvGuard() { unsetenv(name_); }

 private:
  const char* name_;
};

}  // namespace

TEST(NavicatParse, XmlFixtureMapsKindsAndFields) {
  const CipherSettings cipher = published();
  auto r = parse_connections(fixture("mixed.ncx"), &cipher);
  ASSERT_EQ(r.profiles.size(), 7u);
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0], "Legacy Oracle (ORACLE)");

  struct Row {
    const char* name;
    const char* type;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* database;
  };
  const Row rows[] = {
      {"Shop & Co", "mysql", "db.shop.test", 3307, "shopuser", "shop&Pa55", ""},
      {"Analytics", "postgres", "10.1.2.3", 5432, "analyst", "pg-secret", "warehouse"},
      {"Cache", "redis", "127.0.0.1", 6380, "", "ünïcode✓", "0"},
      {"Docs", "mongodb", "mongo.test", 27018, "reader", "", "admin"},
      {"Ledger", "mssql", "sql.test", 1433, "sa", "", "master"},
      {"Maria", "mysql", "maria.test", 3306, "root", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Json* p = by_name(r.profiles, row.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->at("type"), row.type);
    EXPECT_EQ(p->at("host"), row.host);
    EXPECT_EQ(p->at("port"), row.port);
    EXPECT_EQ(p->at("user"), row.user);
    EXPECT_EQ(p->at("password"), row.password);
    EXPECT_EQ(p->at("database"), row.database);
    EXPECT_EQ(p->at("isSshOnly"), false);
    EXPECT_FALSE(p->contains("id"));
  }

  const Json& pg = *by_name(r.profiles, "Analytics");
  EXPECT_EQ(pg["ssl"], true);
  EXPECT_EQ(pg["useSsh"], true);
  EXPECT_EQ(pg["sshHost"], "jump.test");
  EXPECT_EQ(pg["sshPort"], 2222);
  EXPECT_EQ(pg["sshUsername"], "ops");
  EXPECT_EQ(pg["sshPassword"], "tunnel pw");

  const Json& sqlite = *by_name(r.profiles, "Local file");
  EXPECT_EQ(sqlite["type"], "sqlite");
  EXPECT_EQ(sqlite["filePath"], "/srv/data/app.sqlite3");
  EXPECT_EQ(sqlite["database"], "main");
  EXPECT_EQ(sqlite["environment"], "local");

  EXPECT_EQ(by_name(r.profiles, "Docs")->at("authSource"), "admin");

  // The key file named in the export is reported, never read.
  const Json& cache = *by_name(r.profiles, "Cache");
  EXPECT_EQ(cache["sshPassword"], "");
  EXPECT_FALSE(cache.contains("sshPrivateKey"));
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("Cache (/home/deploy/.ssh/id_ed25519)"), std::string::npos);
  EXPECT_EQ(r.passwords_found, 4);
  EXPECT_EQ(r.passwords_recovered, 4);
}

TEST(NavicatParse, WithoutCipherImportsWithoutPasswordsAndSaysSo) {
  auto r = parse_connections(fixture("mixed.ncx"), nullptr);
  ASSERT_EQ(r.profiles.size(), 7u);
  for (const Json& p : r.profiles) {
    EXPECT_EQ(p.value("password", ""), "");
    EXPECT_EQ(p.value("sshPassword", ""), "");
  }
  EXPECT_EQ(r.passwords_recovered, 0);
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_NE(r.warnings[0].find("Passwords were not imported"), std::string::npos);
}

TEST(NavicatParse, JsonShapes) {
  const CipherSettings cipher = published();
  auto r = parse_connections(fixture("mixed.json"), &cipher);
  ASSERT_EQ(r.profiles.size(), 3u);
  EXPECT_EQ(r.profiles[0]["name"], "Shop JSON");
  EXPECT_EQ(r.profiles[0]["port"], 3308);
  EXPECT_EQ(r.profiles[0]["password"], "shop&Pa55");
  EXPECT_EQ(r.profiles[1]["name"], "Converted");
  EXPECT_EQ(r.profiles[1]["type"], "postgres");
  EXPECT_EQ(r.profiles[1]["port"], 5433);
  EXPECT_EQ(r.profiles[2]["name"], "Attr prefix");
  EXPECT_EQ(r.profiles[2]["type"], "redis");

  struct Case {
    const char* text;
    size_t count;
  };
  const Case shapes[] = {
      {R"([{"ConnectionName":"a","ConnType":"MYSQL"}])", 1},
      {R"({"connections":{"connection":[{"ConnType":"SQLITE"},{"ConnType":"REDIS"}]}})", 2},
      {R"({"Connection":{"ConnectionName":"one","ConnType":"MONGODB"}})", 1},
      {R"({"ConnectionName":"bare","ConnType":"POSTGRESQL"})", 1},
  };
  for (const Case& c : shapes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_connections(c.text, nullptr).profiles.size(), c.count);
  }
}

TEST(NavicatParse, MissingFieldsTakeDefaults) {
  auto r = parse_connections(R"(<Connections><Connection ConnType="postgresql" Port="abc"/>
      <Connection ConnectionName="  " ConnType="MySQL" Port="70000"/></Connections>)",
                             nullptr);
  ASSERT_EQ(r.profiles.size(), 2u);
  EXPECT_EQ(r.profiles[0]["name"], "Navicat 1");
  EXPECT_EQ(r.profiles[0]["host"], "127.0.0.1");
  EXPECT_EQ(r.profiles[0]["port"], 5432);
  EXPECT_EQ(r.profiles[0]["user"], "");
  EXPECT_EQ(r.profiles[0]["database"], "postgres");
  EXPECT_EQ(r.profiles[0]["useSsh"], false);
  EXPECT_EQ(r.profiles[1]["name"], "Navicat 2");
  EXPECT_EQ(r.profiles[1]["port"], 3306);
  EXPECT_TRUE(r.warnings.empty());
}

TEST(NavicatParse, KindMapping) {
  const std::pair<const char*, const char*> kinds[] = {
      {"MYSQL", "mysql"},
      {"MariaDB", "mysql"},
      {"POSTGRESQL", "postgres"},
      {"SQLITE", "sqlite"},
      {"SQLSERVER", "mssql"},
      {"MONGODB", "mongodb"},
      {"REDIS", "redis"},
      {" redis ", "redis"},
      {"ORACLE", ""},
      {"SNOWFLAKE", ""},
      {"", ""},
  };
  for (const auto& [kind, expected] : kinds) EXPECT_EQ(zorva::navicat::map_kind(kind), expected) << kind;
}

TEST(NavicatParse, BadInputGetsAClearError) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},
      {"   \n ", "empty"},
      {"ConnectionName=x", "neither Navicat XML"},
      {"<Connections><Connection ConnType=\"MYSQL\"></Connections>", "Invalid Navicat XML at line 1"},
      {"<html><body/></html>", "not a Navicat connection list"},
      {"<Connections></Connections>", "holds no connections"},
      {"{\"Connections\": [1, 2]}", "must be an object"},
      {"{\"foo\": 1}", "not a Navicat connection list"},
      {"[", "Invalid Navicat JSON"},
      {"[]", "holds no connections"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      parse_connections(text, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(NavicatParse, EntityExpansionIsRefused) {
  std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  std::string prev = "a";
  for (int i = 0; i < 12; ++i) {
    std::string name = "e" + std::to_string(i);
    bomb += "<!ENTITY " + name + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&" + prev + ";";
    bomb += "\">";
    prev = name;
  }
  bomb += "]><Connections><Connection ConnType=\"MYSQL\" ConnectionName=\"&" + prev + ";\"/></Connections>";
  EXPECT_THROW(parse_connections(bomb, nullptr), FormatError);
}

TEST(NavicatPassword, BothSchemesRoundTrip) {
  const CipherSettings cipher = published();
  const std::string samples[] = {"a", "12345678", "123456789", "p@ss w0rd with spaces!", "ünïcode✓"};
  for (const std::string& s : samples) {
    SCOPED_TRACE(s);
    EXPECT_EQ(zorva::navicat::decrypt_password(blowfish_encrypt(s, "3DC5CA39"), cipher), s);
  }
  // A value that is not hex, and a ciphertext made with another key, give nothing.
  EXPECT_EQ(zorva::navicat::decrypt_password("XYZ", cipher), std::nullopt);
  CipherSettings aes_only = cipher;
  aes_only.blowfish_seed.clear();
  EXPECT_EQ(zorva::navicat::decrypt_password("00112233445566778899AABBCCDDEEFF", aes_only), std::nullopt);
}

TEST(NavicatSettings, EnvironmentAndFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("navicat-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  unsetenv("ZORVA_NAVICAT_AES_KEY");
  unsetenv("ZORVA_NAVICAT_AES_IV");
  unsetenv("ZORVA_NAVICAT_BLOWFISH_SEED");

  EXPECT_EQ(zorva::navicat::load_cipher_settings(dir), std::nullopt);
  {
    EnvGuard k("ZORVA_NAVICAT_AES_KEY", "libcckeylibcckey");
    EXPECT_EQ(zorva::navicat::load_cipher_settings(dir), std::nullopt) << "key without iv is not usable";
    EnvGuard iv("ZORVA_NAVICAT_AES_IV", "libcciv libcciv ");
    auto s = zorva::navicat::load_cipher_settings(dir);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->aes_iv, "libcciv libcciv ");
  }
  std::ofstream(dir / "navicat-cipher.json") << R"({"blowfishSeed": "3DC5CA39"})";
  auto s = zorva::navicat::load_cipher_settings(dir);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->blowfish_seed, "3DC5CA39");
  std::ofstream(dir / "navicat-cipher.json") << "{not json";
  EXPECT_THROW(zorva::navicat::load_cipher_settings(dir), std::runtime_error);
  std::filesystem::remove_all(dir);
}

// The import call through the real service: profiles saved, passwords recovered only with the setting.
class NavicatCall : public ::testing::Test {
 protected:
  static std::map<std::string, std::string> env(bool with_cipher) {
    std::map<std::string, std::string> e{{"ZORVA_SECRET_STORE", "file"}};
    if (with_cipher) {
      e["ZORVA_NAVICAT_AES_KEY"] = "libcckeylibcckey";
      e["ZORVA_NAVICAT_AES_IV"] = "libcciv libcciv ";
    }
    return e;
  }
  static Json names_of(const Json& list) {
    Json names = Json::array();
    for (const Json& p : list) names.push_back(p.value("name", ""));
    return names;
  }
};

TEST_F(NavicatCall, ImportsAndSavesWithPasswordsWhenTheSettingIsThere) {
  zorva::test::Service service(env(true));
  auto reply = service.post("/api/connections/migrate-navicat", Json{{"content", fixture("mixed.ncx")}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  EXPECT_EQ(body["success"], true);
  EXPECT_EQ(body["importedCount"], 7);
  EXPECT_EQ(body["passwordsImported"], 4);
  const std::string warnings = body["warnings"].dump();
  EXPECT_NE(warnings.find("Legacy Oracle (ORACLE)"), std::string::npos);
  EXPECT_EQ(warnings.find("Passwords were not imported"), std::string::npos);

  Json saved = service.get("/api/connections").json();
  ASSERT_TRUE(saved.is_array());
  EXPECT_EQ(names_of(saved), names_of(body["connections"]));
  for (const Json& p : saved) EXPECT_FALSE(p.value("id", "").empty());
  const std::vector<Json> saved_list(saved.begin(), saved.end());
  const Json* shop = by_name(saved_list, "Shop & Co");
  ASSERT_NE(shop, nullptr);
  // The password is stored; the list names it and never carries it.
  EXPECT_FALSE(shop->contains("password"));
  EXPECT_EQ(shop->at("savedSecrets"), Json::array({"password"}));
  EXPECT_EQ(reply.body.find("shop&Pa55"), std::string::npos);

  // A second import adds, never replaces.
  reply = service.post("/api/connections/migrate-navicat", Json{{"content", fixture("mixed.json")}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(service.get("/api/connections").json().size(), 10u);
}

TEST_F(NavicatCall, WithoutTheSettingImportsWithoutPasswordsAndSaysSo) {
  zorva::test::Service service(env(false));
  auto reply = service.post("/api/connections/migrate-navicat", Json{{"content", fixture("mixed.ncx")}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  EXPECT_EQ(body["importedCount"], 7);
  EXPECT_EQ(body["passwordsImported"], 0);
  EXPECT_NE(body["warnings"].dump().find("Passwords were not imported"), std::string::npos);
  for (const Json& p : service.get("/api/connections").json())
    EXPECT_EQ(p.value("savedSecrets", Json()), Json::array());
}

TEST_F(NavicatCall, BadInputIsRefusedAndSavesNothing) {
  zorva::test::Service service(env(true));
  struct Case {
    Json body;
    const char* error_part;
  };
  const Case cases[] = {
      {Json{{"content", "   "}}, "No Navicat connection text"},
      {Json::object(), "No Navicat connection text"},
      {Json{{"content", "<Connections><Connection"}}, "Invalid Navicat XML"},
      {Json{{"content", "<Connections><Connection ConnectionName=\"o\" ConnType=\"ORACLE\"/></Connections>"}},
       "o (ORACLE)"},
      {Json{{"content", 42}}, "neither Navicat XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto reply = service.post("/api/connections/migrate-navicat", c.body);
    EXPECT_EQ(reply.status, 400);
    Json body = reply.json();
    EXPECT_EQ(body["success"], false);
    EXPECT_NE(body.value("error", "").find(c.error_part), std::string::npos) << body.dump();
  }
  EXPECT_TRUE(service.get("/api/connections").json().empty());
}
