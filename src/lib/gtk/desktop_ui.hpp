#pragma once
// GTK pieces of the host features: the application menu bar, the file dialogs, recent documents.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menu/menu_spec.hpp"

namespace zorva {

struct MenuBarHooks {
  std::function<void(const std::string& id)> on_item;  // the host's own items ("menu:…")
  std::function<void(Predefined)> on_predefined;        // performed by the shell on the active window
};

// Sets the application-wide menu bar (replacing any earlier one) from `spec`. Only the host's own items get
// accelerators; the predefined edit items get none, so the page's editor keeps Ctrl+Z/C/V/A. Labels carry no
// mnemonics, so Alt+letter reaches the page.
std::optional<std::string> install_app_menu(GtkApplication* app, const MenuSpec& spec, MenuBarHooks hooks);

// Performs a predefined item on a window and its web view (editing commands, minimise, maximise, close).
void perform_predefined(Predefined p, GtkWindow* window, GtkWidget* web_view);

// Native dialogs without owner window; cancel or failure gives nothing. The chosen path comes back as
// UTF-8, invalid bytes replaced by U+FFFD.
std::optional<std::string> pick_open_file(const std::vector<std::string>& extensions);
std::optional<std::string> pick_save_file(const std::string& default_name);

// Adds a path (made absolute against the current folder) to the desktop's recently used documents.
void add_recent_document(const std::string& path);

}  // namespace zorva
