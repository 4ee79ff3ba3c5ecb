#include "gtk/desktop_ui.h"

#include <webkit2/webkit2.h>

#include "core/path_text.h"
#include "core/utf8.h"

namespace zorva {
namespace {

struct Hooks {
  MenuBarHooks hooks;
};

// The keys the shell's editing items usually show; displayed only, never bound.
std::pair<guint, GdkModifierType> shown_keys(Predefined p) {
  switch (p) {
    case Predefined::Undo:
      return {GDK_KEY_z, GDK_CONTROL_MASK};
    case Predefined::Redo:
      return {GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
    case Predefined::Cut:
      return {GDK_KEY_x, GDK_CONTROL_MASK};
    case Predefined::Copy:
      return {GDK_KEY_c, GDK_CONTROL_MASK};
    case Predefined::Paste:
      return {GDK_KEY_v, GDK_CONTROL_MASK};
    case Predefined::SelectAll:
      return {GDK_KEY_a, GDK_CONTROL_MASK};
    default:
      return {0, GdkModifierType(0)};
  }
}

void append(GtkMenuShell* shell, const MenuItemSpec& item, GtkAccelGroup* accels, Hooks* hooks) {
  GtkWidget* mi = nullptr;
  switch (item.kind) {
    case MenuItemSpec::Kind::Separator:
      mi = gtk_separator_menu_item_new();
      break;
    case MenuItemSpec::Kind::Submenu: {
      mi = gtk_menu_item_new_with_label(item.label.c_str());
      GtkWidget* sub = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(sub), accels);
      for (const auto& c : item.children) append(GTK_MENU_SHELL(sub), c, accels, hooks);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(mi), sub);
      break;
    }
    case MenuItemSpec::Kind::Predefined: {
      mi = gtk_menu_item_new_with_label(item.label.empty() ? predefined_label(item.predefined) : item.label.c_str());
      const auto [key, mods] = shown_keys(item.predefined);
      if (key) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(mi))), key, mods);
      g_object_set_data(G_OBJECT(mi), "zorva-predefined", GINT_TO_POINTER(static_cast<int>(item.predefined)));
      g_signal_connect(
          mi, "activate", G_CALLBACK(+[](GtkMenuItem* m, gpointer h) {
            auto* hk = static_cast<Hooks*>(h);
            const auto p = static_cast<Predefined>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(m), "zorva-predefined")));
            if (hk->hooks.on_predefined) hk->hooks.on_predefined(p);
          }),
          hooks);
      break;
    }
    case MenuItemSpec::Kind::Item: {
      mi = gtk_menu_item_new_with_label(item.label.c_str());
      g_object_set_data_full(G_OBJECT(mi), "zorva-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(mi, "activate", G_CALLBACK(+[](GtkMenuItem* m, gpointer h) {
                         auto* hk = static_cast<Hooks*>(h);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(m), "zorva-id"));
                         if (hk->hooks.on_item && id) hk->hooks.on_item(id);
                       }),
                       hooks);
      if (item.accelerator)
        if (auto accel = to_gtk_accelerator(*item.accelerator)) {
          guint key = 0;
          GdkModifierType mods{};
          gtk_accelerator_parse(accel->c_str(), &key, &mods);
          if (key) gtk_widget_add_accelerator(mi, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
        }
      break;
    }
  }
  gtk_widget_set_sensitive(mi, item.enabled);
  gtk_menu_shell_append(shell, mi);
}

}  // namespace

GtkWidget* build_menu_bar(const MenuSpec& spec, GtkWindow* window, MenuBarHooks hooks) {
  GtkWidget* bar = gtk_menu_bar_new();
  auto* box = new Hooks{std::move(hooks)};
  g_object_set_data_full(G_OBJECT(bar), "zorva-menu-hooks", box, [](gpointer p) { delete static_cast<Hooks*>(p); });
  // One accelerator group per bar; a rebuilt bar replaces the window's previous group.
  GtkAccelGroup* accels = gtk_accel_group_new();
  if (window) {
    if (auto* old = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), "zorva-menu-accels")))
      gtk_window_remove_accel_group(window, old);
    gtk_window_add_accel_group(window, accels);
    g_object_set_data_full(G_OBJECT(window), "zorva-menu-accels", g_object_ref(accels), g_object_unref);
  }
  for (const auto& top : spec.items) append(GTK_MENU_SHELL(bar), top, accels, box);
  g_object_unref(accels);
  return bar;
}

void perform_predefined(Predefined p, GtkWindow* window, GtkWidget* web_view) {
  auto* view = web_view && WEBKIT_IS_WEB_VIEW(web_view) ? WEBKIT_WEB_VIEW(web_view) : nullptr;
  auto edit = [&](const char* cmd) {
    if (view) webkit_web_view_execute_editing_command(view, cmd);
  };
  switch (p) {
    case Predefined::Undo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case Predefined::Redo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case Predefined::Cut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case Predefined::Copy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case Predefined::Paste:
      edit(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case Predefined::SelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case Predefined::Minimize:
      if (window) gtk_window_iconify(window);
      break;
    case Predefined::Maximize:
      if (window) {
        if (gtk_window_is_maximized(window))
          gtk_window_unmaximize(window);
        else
          gtk_window_maximize(window);
      }
      break;
    case Predefined::CloseWindow:
      if (window) gtk_window_close(window);  // the window's close handling decides (main hides)
      break;
    case Predefined::None:
      break;
  }
}

namespace {
std::optional<std::string> run_chooser(GtkFileChooserNative* dlg) {
  std::optional<std::string> out;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
    if (name) {
      out = utf8::lossy(name);
      g_free(name);
    }
  }
  g_object_unref(dlg);
  return out;
}
}  // namespace

namespace {
void add_filters(GtkFileChooserNative* dlg, std::span<const FileFilter> filters) {
  for (const auto& f : filters) {
    GtkFileFilter* ff = gtk_file_filter_new();
    gtk_file_filter_set_name(ff, f.name.c_str());
    for (const auto& e : f.extensions) gtk_file_filter_add_pattern(ff, case_insensitive_glob(e).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), ff);
  }
}
}  // namespace

std::optional<std::string> pick_open_file(std::span<const FileFilter> filters) {
  GtkFileChooserNative* dlg =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (!dlg) return std::nullopt;
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dlg), TRUE);
  add_filters(dlg, filters);
  return run_chooser(dlg);
}

std::optional<std::string> pick_save_file(const std::string& default_name, std::span<const FileFilter> filters) {
  GtkFileChooserNative* dlg =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  if (!dlg) return std::nullopt;
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dlg), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dlg), default_name.c_str());
  add_filters(dlg, filters);
  return run_chooser(dlg);
}

void add_recent_document(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());  // relative paths resolve against the current folder
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GtkRecentData data{};
  data.mime_type = const_cast<gchar*>("application/sql");
  data.app_name = const_cast<gchar*>("ZorvaSQL Studio");
  data.app_exec = const_cast<gchar*>("zorvasql-studio %f");
  gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
  g_free(uri);
}

}  // namespace zorva
