#include "core/update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base64.h"

namespace zorva::minisign {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string hex_id(const std::uint8_t* id) {
  // Shown as minisign shows key ids: the 8 bytes little-endian, as upper-case hex.
  static const char* h = "0123456789ABCDEF";
  std::string s;
  for (int i = 7; i >= 0; --i) {
    s += h[id[i] >> 4];
    s += h[id[i] & 15];
  }
  return s;
}

}  // namespace

KeyOutcome parse_public_key(std::string_view configured) {
  KeyOutcome r;
  std::string_view key_line = configured;
  std::string file_text;
  // The configured value is normally Base64 of the .pub file; its decoded text has an untrusted comment.
  if (auto whole = base64::decode(configured); whole.ok()) {
    file_text.assign(whole.bytes.begin(), whole.bytes.end());
    if (file_text.rfind("untrusted comment:", 0) == 0) {
      const auto lines = lines_of(file_text);
      if (lines.size() < 2) {
        r.error = "The update public key has no key line";
        return r;
      }
      key_line = lines[1];
    }
  }
  const auto raw = base64::decode(key_line);
  if (!raw.ok() || raw.bytes.size() != 42 || raw.bytes[0] != 'E' || raw.bytes[1] != 'd') {
    r.error = "The update public key is not a valid minisign public key";
    return r;
  }
  PublicKey k;
  std::copy_n(raw.bytes.begin() + 2, 8, k.key_id.begin());
  std::copy_n(raw.bytes.begin() + 10, 32, k.key.begin());
  r.key = k;
  return r;
}

Verified verify(std::span<const std::uint8_t> data, std::string_view sig_file_text, const PublicKey& key) {
  Verified v;
  if (!ensure_sodium()) {
    v.error = "The signature library could not be initialised";
    return v;
  }
  const auto lines = lines_of(sig_file_text);
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0) {
    v.error = "The signature is not a minisign signature";
    return v;
  }
  const auto sig = base64::decode(lines[1]);
  if (!sig.ok() || sig.bytes.size() != 74) {
    v.error = "The signature is not a minisign signature";
    return v;
  }
  constexpr std::string_view tc_prefix = "trusted comment: ";
  if (lines[2].rfind(tc_prefix, 0) != 0) {
    v.error = "The signature has no trusted comment";
    return v;
  }
  const auto trusted = lines[2].substr(tc_prefix.size());
  const auto global = base64::decode(lines[3]);
  if (!global.ok() || global.bytes.size() != crypto_sign_BYTES) {
    v.error = "The signature's global signature is malformed";
    return v;
  }
  const bool prehashed = sig.bytes[0] == 'E' && sig.bytes[1] == 'D';
  const bool legacy = sig.bytes[0] == 'E' && sig.bytes[1] == 'd';
  if (!prehashed && !legacy) {
    v.error = "The signature uses an unsupported algorithm";
    return v;
  }
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig.bytes.begin() + 2)) {
    v.error = "The signature was made with key " + hex_id(sig.bytes.data() + 2) + ", not with the configured key " +
              hex_id(key.key_id.data());
    return v;
  }
  const std::uint8_t* signature = sig.bytes.data() + 10;
  int rc;
  if (prehashed) {
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
  }
  if (rc != 0) {
    v.error = "The signature does not match the downloaded file";
    return v;
  }
  std::vector<std::uint8_t> global_msg(signature, signature + crypto_sign_BYTES);
  global_msg.insert(global_msg.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global.bytes.data(), global_msg.data(), global_msg.size(), key.key.data()) != 0) {
    v.error = "The signature's trusted comment does not verify";
    return v;
  }
  v.ok = true;
  v.trusted_comment = std::string(trusted);
  return v;
}

}  // namespace zorva::minisign
