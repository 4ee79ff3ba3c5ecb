#pragma once
// A minisign signer for tests: a fresh Ed25519 key and prehashed ("ED") signatures with any trusted
// comment, in the text forms minisign writes (.pub and .minisig).
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base64.h"

namespace zorva::testing {

class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    crypto_sign_keypair(pk_.data(), sk_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // Base64 of the .pub file, as the updater's settings hold it.
  std::string configured_key() const {
    std::string raw = "Ed" + bytes(key_id_) + bytes(pk_);
    return base64::encode(
        std::string_view("untrusted comment: test key\n" + base64::encode(std::string_view(raw)) + "\n"));
  }

  std::string sign(std::string_view data, std::string_view trusted_comment) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), sk_.data());
    std::string global_msg = bytes(sig) + std::string(trusted_comment);
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk_.data());
    return "untrusted comment: signature from a test key\n" +
           base64::encode(std::string_view("ED" + bytes(key_id_) + bytes(sig))) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
           base64::encode(std::string_view(bytes(global))) + "\n";
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace zorva::testing
