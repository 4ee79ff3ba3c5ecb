#pragma once
// Saved window geometry (".window-state.json" in the configuration folder), and file-drop URI lists.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports.h"

namespace zorva {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowState {
  std::optional<int> x, y;  // none on platforms that hide positions
  int width = 0, height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// Unreadable text gives no states; an unreadable entry is skipped; other entries survive.
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

// The spec a window opens with once its saved state is applied. A saved size below the minimum grows to it; a
// main window saved hidden still opens visible (it could not be reached otherwise).
struct RestoredWindow {
  WindowSpec spec;
  std::optional<int> x, y;
  bool fullscreen = false;
  bool decorated = true;
};
RestoredWindow apply_window_state(const WindowSpec& configured, const WindowState* saved);

// "text/uri-list" → absolute local paths; comments, blank lines and non-file URIs are skipped.
std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list);

}  // namespace zorva
