#pragma once
// Page → host calls: argument reading, the registry of host commands, plug-in commands and their permission check.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "json.h"
#include "permissions.h"
#include "ports.h"
#include "result.h"

namespace zorva {

// Delivers the outcome of one call to the page; called at most once, on the UI thread.
using Reply = std::function<void(Result<Json>)>;

std::string command_not_found(std::string_view name);
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view why);
std::string plugin_refused(std::string_view command, std::string_view label);
std::string plugin_unsupported(std::string_view command);

class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}
  Result<std::string> text(std::string_view key) const;
  Result<std::vector<std::string>> texts(std::string_view key) const;
  Result<std::optional<std::uint64_t>> opt_uint(std::string_view key) const;
  Result<std::optional<std::string>> opt_text(std::string_view key) const;
  Result<std::vector<TrayConnectionItem>> tray_items(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;
  Failure refuse(std::string_view key, std::string_view why) const;
  std::string command_;
  const Json& args_;
};

enum class Runs { Sync, Async };

// One host command, registered once: its name, where its body runs, and how its arguments are read before the
// body is called. The dispatcher, the name check and the bridge's permission rule all read this registry.
struct HostCommandSpec {
  std::string_view name;
  Runs runs;
  Result<Json> (*invoke)(HostCommands& bodies, const ArgReader& args);  // reads the arguments, runs the body
};
using CatalogueEntry = HostCommandSpec;

// The 15 host commands, in catalogue order.
const std::vector<HostCommandSpec>& host_command_catalogue();
// The registered command of that exact name, or null.
const HostCommandSpec* find_host_command(std::string_view name);

enum class Dispatch { Declined, Handled };

class CommandDispatcher {
 public:
  CommandDispatcher(HostCommands& bodies, TaskRunner& pool, UiDispatcher& ui) : bodies_(bodies), pool_(pool), ui_(ui) {}
  // Sync commands answer inside this call; async ones later, through the UI thread.
  Dispatch dispatch_command(std::string_view name, const Json& args, Reply reply);

 private:
  HostCommands& bodies_;
  TaskRunner& pool_;
  UiDispatcher& ui_;
};

// Host events a window listens to, by window label.
class EventHub {
 public:
  std::uint32_t listen(std::string_view label, std::string_view event);
  void unlisten(std::string_view label, std::uint32_t id);
  void forget_window(std::string_view label);  // page reloaded or window gone
  std::vector<std::string> targets(std::string_view event) const;
  bool listens(std::string_view label, std::string_view event) const;

 private:
  mutable std::mutex mu_;
  std::uint32_t next_id_ = 1;
  std::map<std::string, std::map<std::uint32_t, std::string>, std::less<>> by_window_;
};

struct AppIdentity {
  std::string name;        // "ZorvaSQL-Studio"
  std::string version;     // "1.0.7"
  std::string identifier;  // "com.zorva.sqlstudio"
};

struct Caller {
  std::string label;   // the calling window
  bool local = false;  // the page is one the application serves itself
};

// The shell's plug-in commands that the page uses; the rest of the granted catalogue is not built on Linux.
class PluginCommands {
 public:
  PluginCommands(AppIdentity identity, WindowPort& windows, EventSink& events, EventHub& hub)
      : identity_(std::move(identity)), windows_(windows), events_(events), hub_(hub) {}
  Result<Json> call(const Caller& caller, std::string_view area, std::string_view command, const Json& args);

 private:
  AppIdentity identity_;
  WindowPort& windows_;
  EventSink& events_;
  EventHub& hub_;
};

// One page call: plug-in commands go through the permission table, everything else to the dispatcher.
class BridgeRouter {
 public:
  BridgeRouter(const PermissionTable& permissions, CommandDispatcher& dispatcher, PluginCommands& plugins)
      : permissions_(permissions), dispatcher_(dispatcher), plugins_(plugins) {}
  void on_call(const Caller& caller, std::string_view command, const Json& args, Reply reply);

 private:
  const PermissionTable& permissions_;
  CommandDispatcher& dispatcher_;
  PluginCommands& plugins_;
};

}  // namespace zorva
