#pragma once
// Which commands a page may call: plug-in commands by the grants below; the registered host commands from every
// window (they carry no grant).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

struct PluginArea {
  std::string_view name;                   // e.g. "window"
  std::vector<std::string_view> commands;  // every command of the area
  std::vector<std::string_view> granted;   // the ones granted to window "main"
};

// Every plug-in area of the shell with its commands, and the application's grant.
const std::vector<PluginArea>& plugin_catalogue();

struct CommandGrant {
  bool local_only = true;             // pages the application serves itself
  std::vector<std::string> windows;   // glob patterns on the window label
  std::vector<std::string> webviews;  // glob patterns on the web-view label
};

// Glob match with "*" (any run) and "?" (one character).
bool glob_match(std::string_view pattern, std::string_view text);

class PermissionTable {
 public:
  static PermissionTable build_default();

  // "plugin:<area>|<command>" from a window with this label on a local or remote page; a registered host
  // command from any window.
  bool allows(std::string_view plugin_command, std::string_view window_label, bool local_page) const;
  std::size_t size() const { return grants_.size(); }
  std::size_t granted_in(std::string_view area) const;

 private:
  std::map<std::string, std::vector<CommandGrant>, std::less<>> grants_;  // key "area|command"
};

// "plugin:window|toggle_maximize" → area "window", command "toggle_maximize"; false when not of that form.
bool split_plugin_command(std::string_view name, std::string_view* area, std::string_view* command);

}  // namespace zorva
