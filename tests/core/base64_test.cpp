#include <gtest/gtest.h>

#include <random>

#include "core/base64.h"

using namespace zorva;

namespace {
// An independent reference encoder (bit by bit) to check the fast one against.
std::string reference_encode(const std::vector<std::uint8_t>& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bits;
  for (auto b : in)
    for (int i = 7; i >= 0; --i) bits += ((b >> i) & 1) ? '1' : '0';
  while (bits.size() % 6) bits += '0';
  std::string out;
  for (std::size_t i = 0; i < bits.size(); i += 6) out += a[std::stoi(bits.substr(i, 6), nullptr, 2)];
  while (out.size() % 4) out += '=';
  return out;
}
}  // namespace

TEST(Base64, RoundTripsEveryLengthAgainstAReferenceEncoder) {
  std::mt19937 rng(7);
  for (std::size_t len = 0; len <= 64; ++len) {
    std::vector<std::uint8_t> data(len);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const auto text = base64::encode(data);
    ASSERT_EQ(text, reference_encode(data)) << "len " << len;
    ASSERT_EQ(text.size(), (len + 2) / 3 * 4);
    const auto back = base64::decode(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error->describe();
    ASSERT_EQ(back.bytes, data);
  }
}

TEST(Base64, PaddingOfShortInputs) {
  EXPECT_EQ(base64::encode(std::string_view("")), "");
  EXPECT_EQ(base64::encode(std::string_view("A")), "QQ==");
  EXPECT_EQ(base64::encode(std::string_view("AB")), "QUI=");
  EXPECT_EQ(base64::encode(std::string_view("ABC")), "QUJD");
}

TEST(Base64, RejectsEveryNonCanonicalForm) {
  struct Case {
    const char* text;
    base64::Fault fault;
    std::size_t offset;
  };
  const Case cases[] = {
      {"QQ", base64::Fault::InvalidLength, 0},  // padding dropped
      {"QUJDQ", base64::Fault::InvalidLength, 0},
      {"QQ=", base64::Fault::InvalidLength, 0},       // cut inside its padding
      {"QR==", base64::Fault::InvalidLastSymbol, 1},  // unused bits set
      {"QUJ=", base64::Fault::InvalidLastSymbol, 2},
      {"Q===", base64::Fault::InvalidPadding, 0},
      {"====", base64::Fault::InvalidPadding, 0},
      {"QQ=Q", base64::Fault::InvalidPadding, 0},
      {"QQ==QUJD", base64::Fault::InvalidPadding, 0},  // padding inside
      {"QQ==\n", base64::Fault::InvalidCharacter, 4},  // line break
      {"QU\r\nJD", base64::Fault::InvalidCharacter, 2},
      {" QQ=", base64::Fault::InvalidCharacter, 0},  // white space
      {"-_==", base64::Fault::InvalidCharacter, 0},  // URL-safe alphabet
      {"QU%D", base64::Fault::InvalidCharacter, 2},
      {"QUI\xC3\xA9", base64::Fault::InvalidCharacter, 3},  // a byte past ASCII
  };
  for (const auto& c : cases) {
    const auto r = base64::decode(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error->fault, c.fault) << c.text;
    if (c.fault == base64::Fault::InvalidCharacter || c.fault == base64::Fault::InvalidLastSymbol) {
      EXPECT_EQ(r.error->offset, c.offset) << c.text;
    }
    EXPECT_FALSE(r.error->describe().empty());
    EXPECT_TRUE(r.bytes.empty()) << c.text;
  }
}

TEST(Base64, DescriptionsNameTheFault) {
  EXPECT_EQ(base64::decode("QQ==\n").error->describe(), "Invalid character 0x0a at offset 4.");
  EXPECT_EQ(base64::decode("QR==").error->describe(),
            "Invalid last character 'R' at offset 1: its unused bits are not zero.");
  EXPECT_EQ(base64::decode("QQ").error->describe(), "Invalid input length: not a multiple of 4.");
}
