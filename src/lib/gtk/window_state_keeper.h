#pragma once
// Window positions and sizes kept across runs (the window-state file in the user's config folder): read at start,
// written half a second after the last move or resize and at exit, atomically.
#include <string>

#include "app_log.h"
#include "core/ports.h"
#include "core/window_state.h"
#include "shell_window.h"

namespace zorva::gtk {

class WindowStateKeeper {
 public:
  // enabled false (test sessions): start from the configuration and write nothing.
  WindowStateKeeper(std::string identifier, bool enabled, const WindowMap& windows, Console& console, AppLog& log)
      : identifier_(std::move(identifier)), enabled_(enabled), windows_(windows), console_(console), log_(log) {}
  ~WindowStateKeeper();
  WindowStateKeeper(const WindowStateKeeper&) = delete;
  WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

  void load();
  // The saved state of a window, or null.
  const WindowState* saved(std::string_view label) const;
  // A window moved, was resized or changed state: note its geometry and save a little later.
  void geometry_changed(Win& w);
  // Writes the state of the open windows (a window never shown keeps its saved entry).
  void save();

 private:
  std::string path() const;
  std::string identifier_;
  bool enabled_;
  const WindowMap& windows_;
  Console& console_;
  AppLog& log_;
  WindowStates saved_;
  guint save_source_ = 0;
};

}  // namespace zorva::gtk
