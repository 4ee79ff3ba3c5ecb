#pragma once
// Taskbar progress of the main window: the status/value handed to the shell, and how the Linux launcher
// entry (com.canonical.Unity.LauncherEntry) shows it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ports.h"

namespace zorva {

// Exact, case-sensitive: "normal", "indeterminate", "paused", "error"; anything else (or absent) is None.
TaskbarState taskbar_state_from(std::optional<std::string_view> status);
// Absent stays absent; a value is capped at 100.
std::optional<std::uint8_t> taskbar_value_from(std::optional<std::uint64_t> progress);

struct LauncherEntryProps {
  bool progress_visible = false;
  double progress = 0.0;  // 0..1
  bool urgent = false;
};
LauncherEntryProps launcher_entry_props(TaskbarState state, std::optional<std::uint8_t> value);

}  // namespace zorva
