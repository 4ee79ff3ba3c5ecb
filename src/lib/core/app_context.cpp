#include "app_context.h"

#include <charconv>

namespace zorva {

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  return s;
}

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) return fail("invalid version " + std::string(text));
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return fail("invalid version " + std::string(text));
      ++p;
    }
  }
  if (p != end) {
    if (*p != '-' || p + 1 == end) return fail("invalid version " + std::string(text));
    v.pre.assign(p + 1, end);
  }
  return v;
}

ApplicationContext build_app_context(EmbeddedFrontEnd assets) {
  ApplicationContext ctx;
  auto& s = ctx.settings;
  s.product_name = "ZorvaSQL-Studio";
  s.version = "1.0.7";
  s.identifier = "com.zorva.sqlstudio";

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "ZorvaSQL Studio";
  main.width = 1440;
  main.height = 900;
  main.min_width = 960;
  main.min_height = 640;
  main.center = true;
  main.maximized = true;
  s.windows.push_back(main);

  s.global_api_injection = true;
  s.dev_url = "http://localhost:5173/";
  s.frontend_dist = "../dist";
  s.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};

  Json updater = Json::object();
  updater["active"] = true;
  updater["endpoints"] = Json::array({"https://releases.zorvasql.dev/sql-studio/latest.json"});
  // Public half of the release signing key (minisign .pub file, Base64). The secret half is kept offline.
  updater["pubkey"] =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzcyN0Q4NzM2NDk2M0YxMQpSV1FSUDVaa2M5Z25OM3NQRTJv"
      "NFBPMXRlcnI5OWJvSkJSdEJTYVcvcTRoTk5zbUUweUQwTTMwMgo=";
  s.plugins = Json::object();
  s.plugins["updater"] = updater;

  auto version = parse_semver("1.0.7");
  if (!version) throw std::runtime_error(version.error());
  ctx.package = PackageInfo{"ZorvaSQL-Studio", *version, "you", "A desktop application", "app"};

  ctx.permissions = PermissionTable::build_default();
  ctx.assets = assets;
  ctx.default_window_icon = WindowIcon{default_window_icon_rgba(), 32, 32};
  ctx.global_api_scripts = {"core", "global-shortcut", "log", "updater", "window-state"};
  return ctx;
}

}  // namespace zorva
