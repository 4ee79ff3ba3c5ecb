#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/base64.h"
#include "core/update/minisign.h"
#include "core/update/semver.h"
#include "core/update/updater.h"
#include "minisign_signer.h"

using namespace zorva;

namespace {
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZORVA_FIXTURES_DIR) + "/minisign/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string configured_key(const std::string& pub_file) { return base64::encode(std::string_view(fixture(pub_file))); }
minisign::PublicKey test_key() { return *minisign::parse_public_key(configured_key("test.pub")).key; }

// Replaces line `line` (0-based) of a signature file.
std::string with_line(const std::string& sig, int line, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < sig.size()) {
    auto end = sig.find('\n', start);
    if (end == std::string::npos) end = sig.size();
    lines.push_back(sig.substr(start, end - start));
    start = end + 1;
  }
  lines.at(line) = text;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}
std::string line_of(const std::string& sig, int line) {
  std::size_t start = 0;
  for (int i = 0; i < line; ++i) start = sig.find('\n', start) + 1;
  return sig.substr(start, sig.find('\n', start) - start);
}
}  // namespace

TEST(SemVer, Precedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"1.0.8", "1.0.7", 1},
      {"1.0.7", "1.0.7", 0},
      {"1.0.10", "1.0.9", 1},
      {"1.0.8-beta", "1.0.8", -1},
      {"1.0.8-beta", "1.0.7", 1},
      {"v1.0.8", "1.0.7", 1},
      {"1.0.7+build5", "1.0.7", 0},
      {"2.0.0", "1.99.99", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
  };
  for (const auto& c : cases) {
    const auto a = semver::Version::parse(c.a), b = semver::Version::parse(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(semver::compare(*a, *b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(semver::compare(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  for (const char* bad : {"", "1.0", "1.0.7.1", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-01", "1..0", "1.0.0+"})
    EXPECT_FALSE(semver::Version::parse(bad)) << bad;
}

TEST(Minisign, FixturesMadeByMinisignVerifyInBothForms) {
  const auto data = bytes(fixture("data.txt"));
  const auto prehashed = minisign::verify(data, fixture("data.txt.minisig"), test_key());
  EXPECT_TRUE(prehashed.ok) << prehashed.error;
  EXPECT_EQ(prehashed.trusted_comment, "timestamp:0 file:data.txt");
  const auto legacy = minisign::verify(data, fixture("data.txt.legacy.minisig"), test_key());
  EXPECT_TRUE(legacy.ok) << legacy.error;
  EXPECT_EQ(legacy.trusted_comment, "timestamp:0 file:data.txt legacy");
  // The configured key may also be the bare key line.
  EXPECT_TRUE(minisign::parse_public_key(line_of(fixture("test.pub"), 1)).key);
}

TEST(Minisign, TamperTable) {
  const auto data = bytes(fixture("data.txt"));
  const auto sig = fixture("data.txt.minisig");
  const auto legacy = fixture("data.txt.legacy.minisig");
  auto flipped_data = data;
  flipped_data[0] ^= 1;
  // The signature line with its key id changed (bytes 2..9), signature untouched.
  auto raw = base64::decode(line_of(sig, 1)).bytes;
  raw[2] ^= 0xff;
  const auto other_id_line = base64::encode(raw);
  // The signature line re-labelled as legacy: the same signature over the raw data must fail.
  auto relabelled = base64::decode(line_of(sig, 1)).bytes;
  relabelled[1] = 'd';

  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::string sig;
    const char* error_part;
  };
  const Case cases[] = {
      {"data changed", flipped_data, sig, "does not match"},
      {"legacy, data changed", flipped_data, legacy, "does not match"},
      {"data truncated", std::vector<std::uint8_t>(data.begin(), data.end() - 1), sig, "does not match"},
      {"trusted comment changed", data, with_line(sig, 2, "trusted comment: timestamp:1 file:data.txt"),
       "trusted comment"},
      {"trusted comment missing", data, with_line(sig, 2, "timestamp:0 file:data.txt"), "no trusted comment"},
      {"key id changed", data, with_line(sig, 1, other_id_line), "not with the configured key"},
      {"other key", data, fixture("data.txt.otherkey.minisig"), "not with the configured key"},
      {"algorithm relabelled", data, with_line(sig, 1, base64::encode(relabelled)), "does not match"},
      {"signature not Base64", data, with_line(sig, 1, "!!!!"), "not a minisign signature"},
      {"global signature not canonical", data, with_line(sig, 3, line_of(sig, 3) + "\t"), "malformed"},
      {"empty", data, "", "not a minisign signature"},
  };
  for (const auto& c : cases) {
    const auto v = minisign::verify(c.data, c.sig, test_key());
    EXPECT_FALSE(v.ok) << c.what;
    EXPECT_NE(v.error.find(c.error_part), std::string::npos) << c.what << ": " << v.error;
  }
}

TEST(Minisign, BadConfiguredKeys) {
  for (const char* bad : {"", "not base64", "UldR", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"})
    EXPECT_FALSE(minisign::parse_public_key(bad).key) << bad;
}

namespace {
class FakeHttp : public UpdateHttp {
 public:
  std::map<std::string, HttpResult> answers;
  std::vector<std::string> asked;
  std::map<std::string, std::uint64_t> limits;
  HttpResult get(const std::string& url, std::uint64_t max_bytes) override {
    asked.push_back(url);
    limits[url] = max_bytes;
    auto it = answers.find(url);
    if (it == answers.end()) return {std::nullopt, "Could not connect to server"};
    if (it->second.body && it->second.body->size() > max_bytes) return {std::nullopt, too_large(max_bytes)};
    return it->second;
  }
};
class FakeInstaller : public UpdateInstaller {
 public:
  int calls = 0;
  std::optional<std::string> fail;
  std::string version;
  std::optional<std::string> install(std::span<const std::uint8_t>, const Release& release) override {
    ++calls;
    version = release.info.version;
    return fail;
  }
};

const std::string kFeedUrl = "https://updates.zorva.invalid/sql-studio/latest.json";
const std::string kPkgUrl = "https://updates.zorva.invalid/sql-studio/ZorvaSQL-Studio-1.0.8.tar.gz";

std::string feed(const std::string& version, const nlohmann::json& notes, const std::string& sig_b64) {
  nlohmann::json j = {{"version", version},
                      {"pub_date", "2026-12-01T00:00:00Z"},
                      {"platforms", {{"linux-x86_64", {{"url", kPkgUrl}, {"signature", sig_b64}}}}}};
  if (!notes.is_discarded()) j["notes"] = notes;
  return j.dump();
}

UpdateSettings settings() { return {kFeedUrl, configured_key("test.pub"), "1.0.7"}; }
}  // namespace

TEST(Updater, CheckOutcomes) {
  const auto sig = base64::encode(std::string_view(fixture("update-1.0.8.tar.gz.minisig")));
  struct Case {
    const char* what;
    std::optional<std::string> feed_text;  // nothing = unreachable
    bool release;
    std::optional<std::string> notes;
    const char* error_part;  // nullptr = no error
  };
  const Case cases[] = {
      {"newer with notes", feed("1.0.8", "Faster grids", sig), true, "Faster grids", nullptr},
      {"newer without notes", feed("1.0.8", nlohmann::json(nlohmann::json::value_t::discarded), sig), true,
       std::nullopt, nullptr},
      {"newer, notes null", feed("1.0.8", nullptr, sig), true, std::nullopt, nullptr},
      {"equal", feed("1.0.7", "same", sig), false, std::nullopt, nullptr},
      {"older", feed("1.0.6", "old", sig), false, std::nullopt, nullptr},
      {"pre-release of the running version", feed("1.0.7-rc.1", "", sig), false, std::nullopt, nullptr},
      {"offline", std::nullopt, false, std::nullopt, "Could not fetch the update feed"},
      {"not JSON", std::string("<html>"), false, std::nullopt, "not a valid JSON object"},
      {"bad version", feed("next", "", sig), false, std::nullopt, "no valid version"},
      {"newer but no package", R"({"version":"1.0.9","platforms":{}})", false, std::nullopt, "no package"},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    if (c.feed_text) http.answers[kFeedUrl] = {bytes(*c.feed_text), ""};
    Updater u(settings(), http);
    const auto r = u.check();
    EXPECT_EQ(r.release.has_value(), c.release) << c.what;
    if (r.release) {
      EXPECT_EQ(r.release->info.version, "1.0.8");
      EXPECT_EQ(r.release->info.notes, c.notes) << c.what;
    }
    if (c.error_part) {
      ASSERT_TRUE(r.error) << c.what;
      EXPECT_NE(r.error->find(c.error_part), std::string::npos) << c.what << ": " << *r.error;
    } else {
      EXPECT_FALSE(r.error) << c.what << ": " << *r.error;
    }
  }
}

TEST(Updater, UpdateInfoJsonKeepsKeyOrderAndNullNotes) {
  EXPECT_EQ(UpdateInfo({"1.0.8", std::nullopt}).to_json().dump(), R"({"version":"1.0.8","notes":null})");
  EXPECT_EQ(UpdateInfo({"1.0.8", "n"}).to_json().dump(), R"({"version":"1.0.8","notes":"n"})");
}

TEST(Updater, InstallsOnlyWhatTheConfiguredKeySigned) {
  const auto pkg = bytes(fixture("update-1.0.8.tar.gz"));
  const auto good = base64::encode(std::string_view(fixture("update-1.0.8.tar.gz.minisig")));
  const auto wrong = base64::encode(std::string_view(fixture("data.txt.minisig")));
  auto tampered = pkg;
  tampered.back() ^= 1;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> served;
    std::string sig;
    std::optional<std::string> installer_fails;
    bool installed;
    int installer_calls;
    const char* error_part;
  };
  const Case cases[] = {
      {"good", pkg, good, std::nullopt, true, 1, nullptr},
      {"tampered package", tampered, good, std::nullopt, false, 0, "does not match"},
      {"signature of another file", pkg, wrong, std::nullopt, false, 0, "does not match"},
      {"signature not Base64", pkg, "@@", std::nullopt, false, 0, "not valid Base64"},
      {"installer refuses", pkg, good, std::string("The install folder is read-only"), false, 1, "read-only"},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    http.answers[kPkgUrl] = {c.served, ""};
    FakeInstaller installer;
    installer.fail = c.installer_fails;
    Updater u(settings(), http);
    Release rel{{"1.0.8", std::nullopt}, kPkgUrl, c.sig};
    const auto r = u.download_and_install(rel, installer);
    EXPECT_EQ(r.installed, c.installed) << c.what;
    EXPECT_EQ(installer.calls, c.installer_calls) << c.what;
    if (c.error_part) {
      ASSERT_TRUE(r.error) << c.what;
      EXPECT_NE(r.error->find(c.error_part), std::string::npos) << c.what << ": " << *r.error;
    }
  }
  // A download answered with an error status never reaches the installer.
  FakeHttp http;
  FakeInstaller installer;
  Updater u(settings(), http);
  const auto r = u.download_and_install({{"1.0.8", std::nullopt}, kPkgUrl, good}, installer);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(installer.calls, 0);
}

// A copy of the program that a package manager looks after is never updated from here: the refusal comes
// before anything is downloaded, and the installer is not asked to install.
TEST(Updater, AnInstallThatRefusesUpdatesDownloadsNothing) {
  struct RefusingInstaller : FakeInstaller {
    std::optional<std::string> refusal() const override { return std::string("Update it with the package manager."); }
  };
  FakeHttp http;
  RefusingInstaller installer;
  Updater u(settings(), http);
  const auto r = u.download_and_install({{"1.0.8", std::nullopt}, kPkgUrl, "AAAA"}, installer);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(r.error, std::optional<std::string>("Update it with the package manager."));
  EXPECT_TRUE(http.asked.empty());
  EXPECT_EQ(installer.calls, 0);
}

TEST(Updater, UnusableSettingsAreFailures) {
  FakeHttp http;
  for (auto s :
       {UpdateSettings{"http://plain.invalid/latest.json", configured_key("test.pub"), "1.0.7"},
        UpdateSettings{kFeedUrl, "garbage", "1.0.7"}, UpdateSettings{kFeedUrl, configured_key("test.pub"), "x"}}) {
    Updater u(s, http);
    EXPECT_TRUE(u.check().error);
  }
  EXPECT_TRUE(http.asked.empty());
}

// The version installed comes from the signed trusted comment: it must name this platform, be newer than
// the running version and be the version the feed offers. A feed that points a high version at an old
// signed package is refused.
TEST(Updater, InstallsOnlyTheSignedNewerReleaseForThisPlatform) {
  zorva::testing::MinisignSigner signer;
  const std::string package = "package bytes";
  struct Case {
    const char* what;
    const char* offered;  // the feed's version
    std::string comment;  // the signed trusted comment
    const char* error_part;
  };
  const Case cases[] = {
      {"signed newer, this platform", "1.0.8", "timestamp:1 file:p.tar.gz version:1.0.8 platform:linux-x86_64",
       nullptr},
      {"fields in any order, tabs", "1.0.8", "platform:linux-x86_64\tversion:1.0.8", nullptr},
      {"old package under a high version", "1.0.9", "timestamp:1 version:1.0.6 platform:linux-x86_64",
       "not newer than the running 1.0.7"},
      {"the running version again", "1.0.9", "version:1.0.7 platform:linux-x86_64", "not newer than the running 1.0.7"},
      {"pre-release of the running version", "1.0.9", "version:1.0.7-rc.1 platform:linux-x86_64", "not newer"},
      {"newer, but not what the feed offers", "1.0.9", "version:1.0.8 platform:linux-x86_64",
       "the update feed offers 1.0.9"},
      {"another platform", "1.0.8", "version:1.0.8 platform:windows-x86_64", "is for windows-x86_64"},
      {"no version", "1.0.8", "timestamp:1 file:p.tar.gz platform:linux-x86_64", "does not name its version"},
      {"no platform", "1.0.8", "version:1.0.8", "does not name its version and platform"},
      {"version twice", "1.0.8", "version:1.0.8 version:1.0.6 platform:linux-x86_64", "does not name"},
      {"version not a version", "1.0.8", "version:latest platform:linux-x86_64", "does not name"},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    http.answers[kPkgUrl] = {bytes(package), ""};
    FakeInstaller installer;
    Updater u({kFeedUrl, signer.configured_key(), "1.0.7"}, http);
    const auto r = u.download_and_install(
        {{c.offered, std::nullopt}, kPkgUrl, base64::encode(std::string_view(signer.sign(package, c.comment)))},
        installer);
    if (!c.error_part) {
      EXPECT_TRUE(r.installed) << c.what << ": " << r.error.value_or("");
      EXPECT_EQ(installer.version, c.offered) << c.what;
      continue;
    }
    EXPECT_FALSE(r.installed) << c.what;
    EXPECT_EQ(installer.calls, 0) << c.what;
    ASSERT_TRUE(r.error) << c.what;
    EXPECT_NE(r.error->find(c.error_part), std::string::npos) << c.what << ": " << *r.error;
  }
}

// The feed and the package are read with limits; a longer answer is a failure, not a truncated success.
TEST(Updater, DownloadsAreCapped) {
  zorva::testing::MinisignSigner signer;
  FakeHttp http;
  http.answers[kFeedUrl] = {bytes(std::string(kMaxFeedBytes + 1, ' ')), ""};
  Updater u({kFeedUrl, signer.configured_key(), "1.0.7"}, http);
  const auto checked = u.check();
  ASSERT_TRUE(checked.error);
  EXPECT_NE(checked.error->find("larger than the limit"), std::string::npos) << *checked.error;
  EXPECT_EQ(http.limits[kFeedUrl], kMaxFeedBytes);

  FakeInstaller installer;
  http.answers[kPkgUrl] = {bytes("pkg"), ""};
  u.download_and_install({{"1.0.8", std::nullopt},
                          kPkgUrl,
                          base64::encode(std::string_view(signer.sign("pkg", "version:1.0.8 platform:linux-x86_64")))},
                         installer);
  EXPECT_EQ(http.limits[kPkgUrl], kMaxPackageBytes);
}
