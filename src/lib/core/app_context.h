#pragma once
// The application's fixed description, assembled once at start-up.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets.h"
#include "json.h"
#include "permissions.h"

namespace zorva {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = false, maximized = false, visible = true, focus = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true, decorations = true, shadow = true;
  bool fullscreen = false, transparent = false, always_on_top = false, always_on_bottom = false;
  bool visible_on_all_workspaces = false, content_protected = false, skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys = false;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;
  std::string to_string() const;
};
Result<SemVer> parse_semver(std::string_view text);

struct ApplicationSettings {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  bool global_api_injection = true;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  Json plugins;  // {"updater": {"active", "endpoints", "pubkey"}}
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct WindowIcon {
  std::span<const unsigned char> rgba;
  int width = 0, height = 0;
};

struct ApplicationContext {
  ApplicationSettings settings;
  EmbeddedFrontEnd assets;
  WindowIcon default_window_icon;
  PackageInfo package;
  PermissionTable permissions;
  std::vector<std::string_view> global_api_scripts;  // names, in injection order
  const WindowConfig& main_window() const { return settings.windows.front(); }
};

ApplicationContext build_app_context(EmbeddedFrontEnd assets);

}  // namespace zorva
