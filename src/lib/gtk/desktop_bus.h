#pragma once
// Desktop services reached over the session bus: notifications and the launcher entry (taskbar progress).
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/commands/taskbar.h"

namespace zorva {

// org.freedesktop.Notifications: fire and forget. Never fails and never blocks on the daemon; the body is
// escaped when the server reads markup.
class DesktopNotifier {
 public:
  void notify(const std::string& title, const std::string& body) noexcept;
};

// com.canonical.Unity.LauncherEntry "Update" signal for application://com.zorva.sqlstudio.desktop.
class LauncherEntry {
 public:
  static constexpr const char* kAppUri = "application://com.zorva.sqlstudio.desktop";
  // A failure text when the session bus cannot be reached.
  std::optional<std::string> set_progress(TaskbarState state, std::optional<std::uint8_t> value);
};

namespace gtk {
enum class BusNameWait { Owned, Stopped, NoOwner };
// Waits until `name` has an owner on the session bus (Owned), or until `stop` (asked between checks) says to
// stop waiting (Stopped). NoOwner: no session bus, or nobody took the name within `limit`.
BusNameWait wait_for_bus_name(const std::string& name, const std::function<bool()>& stop,
                              std::chrono::milliseconds limit = std::chrono::seconds(30));
}  // namespace gtk

}  // namespace zorva
