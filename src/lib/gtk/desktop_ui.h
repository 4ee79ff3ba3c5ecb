#pragma once
// GTK pieces of the host features: the application menu bar, the file dialogs, recent documents.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/menu/menu_items.h"
#include "core/ports.h"

namespace zorva {

struct MenuBarHooks {
  std::function<void(const std::string& id)> on_item;  // the host's own items ("menu:…")
  std::function<void(Predefined)> on_predefined;       // performed by the shell on this window
};

// A menu bar for one window, from `spec`. Only the host's own items get accelerators (bound on the window, so
// they act before the page sees the key, and act once); the predefined edit items show their usual keys but bind
// none, so the page's editor keeps Ctrl+Z/C/V/A. Labels carry no mnemonics, so Alt+letter reaches the page.
GtkWidget* build_menu_bar(const MenuSpec& spec, GtkWindow* window, MenuBarHooks hooks);

// Performs a predefined item on a window and its web view (editing commands, minimise, maximise, close).
void perform_predefined(Predefined p, GtkWindow* window, GtkWidget* web_view);

// Native dialogs without owner window; cancel or failure gives nothing. The chosen path comes back as
// UTF-8, invalid bytes replaced by U+FFFD.
// Each filter matches its extensions in any letter case.
std::optional<std::string> pick_open_file(std::span<const FileFilter> filters);
std::optional<std::string> pick_save_file(const std::string& default_name, std::span<const FileFilter> filters);

// Adds a path (made absolute against the current folder) to the desktop's recently used documents.
void add_recent_document(const std::string& path);

// The recent-documents port on GtkRecentManager.
class GtkRecentDocs final : public RecentDocs {
 public:
  void add(const std::string& path) override { add_recent_document(path); }
};

}  // namespace zorva
