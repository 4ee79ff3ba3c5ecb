#include "core/commands/taskbar.h"

#include <algorithm>

namespace zorva {

TaskbarState taskbar_state_from(std::optional<std::string_view> status) {
  if (!status) return TaskbarState::None;
  if (*status == "normal") return TaskbarState::Normal;
  if (*status == "indeterminate") return TaskbarState::Indeterminate;
  if (*status == "paused") return TaskbarState::Paused;
  if (*status == "error") return TaskbarState::Error;
  return TaskbarState::None;
}

std::optional<std::uint8_t> taskbar_value_from(std::optional<std::uint64_t> progress) {
  if (!progress) return std::nullopt;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(*progress, 100));
}

LauncherEntryProps launcher_entry_props(TaskbarState state, std::optional<std::uint8_t> value) {
  LauncherEntryProps p;
  p.progress = value ? *value / 100.0 : 0.0;
  switch (state) {
    case TaskbarState::None:
      p.progress_visible = false;
      break;
    case TaskbarState::Normal:
    case TaskbarState::Paused:
      p.progress_visible = true;
      break;
    case TaskbarState::Indeterminate:
      // Launcher entries have no indeterminate look: an empty bar shows that work is under way.
      p.progress_visible = true;
      if (!value) p.progress = 0.0;
      break;
    case TaskbarState::Error:
      p.urgent = true;
      p.progress_visible = value.has_value();
      break;
  }
  return p;
}

}  // namespace zorva
