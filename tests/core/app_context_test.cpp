#include "core/app_context.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

std::string base64_decode(const std::string& in) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int val = 0, bits = -8;
  for (char c : in) {
    if (c == '=') break;
    auto pos = abc.find(c);
    if (pos == std::string::npos) return "<invalid>";
    val = (val << 6) + static_cast<int>(pos);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

TEST(AppContext, IdentityWindowAndIcon) {
  auto ctx = build_app_context(EmbeddedFrontEnd{});
  EXPECT_EQ(ctx.settings.product_name, "ZorvaSQL-Studio");
  EXPECT_EQ(ctx.package.version.to_string(), "1.0.7");
  EXPECT_EQ(ctx.settings.identifier, "com.zorva.sqlstudio");
  ASSERT_EQ(ctx.settings.windows.size(), 1u);
  const auto& w = ctx.main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "ZorvaSQL Studio");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1440, 900));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(960, 640));
  EXPECT_TRUE(w.maximized && w.center && w.visible && w.resizable && w.decorations);
  EXPECT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
  EXPECT_EQ(ctx.default_window_icon.width, 32);
  EXPECT_EQ(ctx.permissions.size(), 102u);
  EXPECT_EQ(ctx.global_api_scripts,
            (std::vector<std::string_view>{"core", "global-shortcut", "log", "updater", "window-state"}));
}

TEST(AppContext, UpdaterSettingsHaveTheirForm) {
  auto ctx = build_app_context(EmbeddedFrontEnd{});
  const auto& u = ctx.settings.plugins.at("updater");
  std::vector<std::string> keys;
  for (auto it = u.begin(); it != u.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"active", "endpoints", "pubkey"}));
  ASSERT_EQ(u["endpoints"].size(), 1u);
  std::string endpoint = u["endpoints"][0];
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(endpoint.ends_with("/sql-studio/latest.json"));
  std::string pubkey = u["pubkey"];
  EXPECT_EQ(pubkey.size(), 152u);
  // A minisign public-key file: a comment line, then "RW" + Base64 of "Ed" + key id + 32-byte key.
  std::string file = base64_decode(pubkey);
  auto nl = file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(file.rfind("untrusted comment: ", 0), 0u);
  std::string key_line = file.substr(nl + 1);
  ASSERT_FALSE(key_line.empty());
  EXPECT_EQ(key_line.back(), '\n');
  key_line.pop_back();
  std::string key = base64_decode(key_line);
  EXPECT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppContext, VersionTexts) {
  EXPECT_EQ(parse_semver("1.0.7")->to_string(), "1.0.7");
  EXPECT_EQ(parse_semver("1.0.8-beta")->pre, "beta");
  for (const char* bad : {"", "1.0", "1.0.x", "1.0.7-", "v1.0.7", "1.0.7 "}) EXPECT_FALSE(parse_semver(bad)) << bad;
}

}  // namespace
}  // namespace zorva
