#pragma once
// Update check and install against our own feed:
//   {"version": "1.0.8", "notes": "…" | null, "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…/ZorvaSQL-Studio-1.0.8.tar.gz",
//                                   "signature": "<Base64 of the .minisig file>"}}}
// Only a strictly newer version counts. A package is installed only when its minisign signature verifies
// with the configured public key and its signed trusted comment names the version and this platform
// ("… version:1.0.8 platform:linux-x86_64"): that version must be newer than the running one and the one
// the feed offers, so an unsigned feed cannot point a high version at an old signed package.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorva {

struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  nlohmann::ordered_json to_json() const {
    return {{"version", version}, {"notes", notes ? nlohmann::ordered_json(*notes) : nlohmann::ordered_json()}};
  }
};

struct Release {
  UpdateInfo info;
  std::string url;
  std::string signature;  // Base64 of the .minisig file text
};

struct UpdateSettings {
  std::string endpoint;         // HTTPS address of the feed
  std::string pubkey;           // Base64 of the minisign .pub file
  std::string current_version;  // the running program's version
  std::string platform = "linux-x86_64";
};

struct HttpResult {
  std::optional<std::vector<std::uint8_t>> body;  // set on a 2xx answer
  std::string error;                              // otherwise
};

// Implemented with libcurl in the program and with a fake in unit tests. A body longer than `max_bytes`
// is a failure, counted as it arrives (a reply without a length too).
class UpdateHttp {
 public:
  virtual ~UpdateHttp() = default;
  virtual HttpResult get(const std::string& url, std::uint64_t max_bytes) = 0;
};

inline constexpr std::uint64_t kMaxFeedBytes = 1024 * 1024;               // the feed document
inline constexpr std::uint64_t kMaxPackageBytes = 1024ULL * 1024 * 1024;  // the package

std::string too_large(std::uint64_t max_bytes);  // "the answer is larger than … bytes"

// What the trusted comment of a package's signature says about it.
struct SignedRelease {
  std::string version;
  std::string platform;
};
std::optional<SignedRelease> parse_trusted_comment(std::string_view comment);

// Puts a verified package in place of the running program's files.
class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  virtual std::optional<std::string> install(std::span<const std::uint8_t> package, const Release& release) = 0;
  // Why this copy of the program takes no updates at all (a package manager looks after it); asked before
  // anything is downloaded.
  virtual std::optional<std::string> refusal() const { return std::nullopt; }
};

struct CheckOutcome {
  std::optional<Release> release;  // newer release, if any
  std::optional<std::string> error;
};

struct InstallOutcome {
  bool installed = false;
  std::optional<std::string> error;
};

class Updater {
 public:
  // Fails (error text) when the settings are unusable: no endpoint, a bad key, an unreadable version.
  static std::optional<std::string> validate(const UpdateSettings& settings);

  Updater(UpdateSettings settings, UpdateHttp& http) : settings_(std::move(settings)), http_(http) {}

  CheckOutcome check();
  // Downloads, verifies and installs; the caller restarts the program on success.
  InstallOutcome download_and_install(const Release& release, UpdateInstaller& installer);

  static inline const char* kNoUpdate = "No update available";

 private:
  UpdateSettings settings_;
  UpdateHttp& http_;
};

// Reads a feed document; the release is returned whatever its version (the caller compares).
struct FeedOutcome {
  std::optional<Release> release;
  std::string error;
};
FeedOutcome parse_feed(std::string_view text, const std::string& platform);

}  // namespace zorva

namespace zorva {

// The two host commands' flows. Each builds its own updater; install always checks again.
struct UpdateCheckResult {
  std::optional<UpdateInfo> info;  // nothing newer = empty
  std::optional<std::string> error;
};
UpdateCheckResult run_update_check(const UpdateSettings& settings, UpdateHttp& http);
// Nothing = installed (the caller restarts the program); otherwise the failure text.
std::optional<std::string> run_update_install(const UpdateSettings& settings, UpdateHttp& http,
                                              UpdateInstaller& installer);

}  // namespace zorva
