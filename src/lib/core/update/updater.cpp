#include "core/update/updater.h"

#include "core/base64.h"
#include "core/update/minisign.h"
#include "core/update/semver.h"

namespace zorva {

std::string too_large(std::uint64_t max_bytes) {
  return "the answer is larger than the limit of " + std::to_string(max_bytes) + " bytes";
}

std::optional<SignedRelease> parse_trusted_comment(std::string_view comment) {
  SignedRelease r;
  std::size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < comment.size() && comment[end] != ' ' && comment[end] != '\t') ++end;
    const std::string_view field = comment.substr(i, end - i);
    // A field given twice is ambiguous: the comment is refused.
    if (field.rfind("version:", 0) == 0) {
      if (!r.version.empty()) return std::nullopt;
      r.version = field.substr(8);
    } else if (field.rfind("platform:", 0) == 0) {
      if (!r.platform.empty()) return std::nullopt;
      r.platform = field.substr(9);
    }
    i = end;
  }
  if (r.version.empty() || r.platform.empty() || !semver::Version::parse(r.version)) return std::nullopt;
  return r;
}

FeedOutcome parse_feed(std::string_view text, const std::string& platform) {
  FeedOutcome r;
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    r.error = "The update feed is not a valid JSON object";
    return r;
  }
  const auto v = doc.find("version");
  if (v == doc.end() || !v->is_string() || !semver::Version::parse(v->get<std::string>())) {
    r.error = "The update feed has no valid version";
    return r;
  }
  Release rel;
  rel.info.version = v->get<std::string>();
  if (const auto n = doc.find("notes"); n != doc.end() && n->is_string()) rel.info.notes = n->get<std::string>();
  const auto platforms = doc.find("platforms");
  if (platforms != doc.end() && platforms->is_object()) {
    const auto p = platforms->find(platform);
    if (p != platforms->end() && p->is_object()) {
      const auto url = p->find("url");
      const auto sig = p->find("signature");
      if (url != p->end() && url->is_string()) rel.url = url->get<std::string>();
      if (sig != p->end() && sig->is_string()) rel.signature = sig->get<std::string>();
    }
  }
  r.release = std::move(rel);
  return r;
}

std::optional<std::string> Updater::validate(const UpdateSettings& s) {
  if (s.endpoint.rfind("https://", 0) != 0) return "The updater has no HTTPS endpoint configured";
  if (auto k = minisign::parse_public_key(s.pubkey); !k.key) return k.error;
  if (!semver::Version::parse(s.current_version)) return "The running version is not a valid version";
  return std::nullopt;
}

CheckOutcome Updater::check() {
  CheckOutcome out;
  if (auto bad = validate(settings_)) {
    out.error = *bad;
    return out;
  }
  const auto res = http_.get(settings_.endpoint, kMaxFeedBytes);
  if (!res.body) {
    out.error = "Could not fetch the update feed: " + res.error;
    return out;
  }
  auto feed = parse_feed(std::string_view(reinterpret_cast<const char*>(res.body->data()), res.body->size()),
                         settings_.platform);
  if (!feed.release) {
    out.error = feed.error;
    return out;
  }
  const auto latest = semver::Version::parse(feed.release->info.version);
  const auto current = semver::Version::parse(settings_.current_version);
  if (semver::compare(*latest, *current) <= 0) return out;  // nothing newer
  if (feed.release->url.empty() || feed.release->signature.empty()) {
    out.error = "The update feed has no package for " + settings_.platform;
    return out;
  }
  if (feed.release->url.rfind("https://", 0) != 0) {
    out.error = "The update feed's package address is not HTTPS";
    return out;
  }
  out.release = std::move(feed.release);
  return out;
}

InstallOutcome Updater::download_and_install(const Release& release, UpdateInstaller& installer) {
  InstallOutcome out;
  if (auto refused = installer.refusal()) {
    out.error = *refused;
    return out;
  }
  const auto key = minisign::parse_public_key(settings_.pubkey);
  if (!key.key) {
    out.error = key.error;
    return out;
  }
  const auto sig = base64::decode(release.signature);
  if (!sig.ok()) {
    out.error = "The update's signature is not valid Base64: " + sig.error->describe();
    return out;
  }
  const auto res = http_.get(release.url, kMaxPackageBytes);
  if (!res.body) {
    out.error = "Could not download the update: " + res.error;
    return out;
  }
  const std::string sig_text(sig.bytes.begin(), sig.bytes.end());
  const auto verified = minisign::verify(*res.body, sig_text, *key.key);
  if (!verified.ok) {
    out.error = "The update was not installed: " + verified.error;
    return out;
  }
  // The version installed is the signed one, never the feed's word for it.
  const auto signed_release = parse_trusted_comment(verified.trusted_comment);
  if (!signed_release) {
    out.error = "The update was not installed: its signature does not name its version and platform";
    return out;
  }
  if (signed_release->platform != settings_.platform) {
    out.error = "The update was not installed: the signed package is for " + signed_release->platform + ", not " +
                settings_.platform;
    return out;
  }
  const auto signed_version = semver::Version::parse(signed_release->version);
  const auto current = semver::Version::parse(settings_.current_version);
  if (!current || semver::compare(*signed_version, *current) <= 0) {
    out.error = "The update was not installed: the signed package is version " + signed_release->version +
                ", not newer than the running " + settings_.current_version;
    return out;
  }
  const auto offered = semver::Version::parse(release.info.version);
  if (!offered || semver::compare(*signed_version, *offered) != 0) {
    out.error = "The update was not installed: the signed package is version " + signed_release->version +
                ", but the update feed offers " + release.info.version;
    return out;
  }
  Release installing = release;
  installing.info.version = signed_release->version;
  if (auto err = installer.install(*res.body, installing)) {
    out.error = *err;
    return out;
  }
  out.installed = true;
  return out;
}

}  // namespace zorva

namespace zorva {

UpdateCheckResult run_update_check(const UpdateSettings& settings, UpdateHttp& http) {
  UpdateCheckResult r;
  if (auto bad = Updater::validate(settings)) {
    r.error = *bad;
    return r;
  }
  Updater u(settings, http);
  auto c = u.check();
  if (c.error)
    r.error = std::move(c.error);
  else if (c.release)
    r.info = c.release->info;
  return r;
}

std::optional<std::string> run_update_install(const UpdateSettings& settings, UpdateHttp& http,
                                              UpdateInstaller& installer) {
  if (auto bad = Updater::validate(settings)) return bad;
  Updater u(settings, http);
  auto c = u.check();
  if (c.error) return c.error;
  if (!c.release) return std::string(Updater::kNoUpdate);
  auto done = u.download_and_install(*c.release, installer);
  if (!done.installed) return done.error ? *done.error : std::string("The update could not be installed");
  return std::nullopt;
}

}  // namespace zorva
