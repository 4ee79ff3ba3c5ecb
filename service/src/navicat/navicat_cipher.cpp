// The passwords of a Navicat file: hex text decrypted with AES-128-CBC (newer exports), else with
// Blowfish (older ones), and taken only when the result is valid UTF-8 text. The cipher's parameters
// come from a setting, never from this code.
#include "navicat/navicat_parts.h"

#include "common/hex.h"
#include "common/json.h"
#include "common/utf8.h"

// The low-level Blowfish calls are marked deprecated in OpenSSL 3 but remain the only way to run
// Blowfish without loading the legacy provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace zorva::navicat {
namespace {

using parts::trim;

// A password is taken only as UTF-8 text without NUL bytes: a wrong key almost never yields that.
bool valid_utf8_text(const std::string& s) { return s.find('\0') == std::string::npos && text::valid_utf8(s); }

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

}  // namespace

std::optional<std::string> decrypt_password(const std::string& hex, const CipherSettings& cipher) {
  auto data = decode_hex(trim(hex));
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

}  // namespace zorva::navicat
