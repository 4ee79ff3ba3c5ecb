#include "gtk/desktop_ui.hpp"

#include <webkit2/webkit2.h>

#include "path_text.hpp"
#include "utf8.hpp"

namespace zorva {
namespace {

const char* predefined_key(Predefined p) {
  switch (p) {
    case Predefined::Undo: return "undo";
    case Predefined::Redo: return "redo";
    case Predefined::Cut: return "cut";
    case Predefined::Copy: return "copy";
    case Predefined::Paste: return "paste";
    case Predefined::SelectAll: return "select-all";
    case Predefined::Minimize: return "minimize";
    case Predefined::Maximize: return "maximize";
    case Predefined::CloseWindow: return "close-window";
  }
  return "";
}

std::optional<Predefined> predefined_from(const std::string& key) {
  for (auto p : {Predefined::Undo, Predefined::Redo, Predefined::Cut, Predefined::Copy, Predefined::Paste,
                 Predefined::SelectAll, Predefined::Minimize, Predefined::Maximize, Predefined::CloseWindow})
    if (key == predefined_key(p)) return p;
  return std::nullopt;
}

GMenuModel* model_of(const std::vector<MenuItemSpec>& items, GtkApplication* app) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const auto& m : items) {
    switch (m.kind) {
      case MenuItemSpec::Kind::Separator:
        flush();
        break;
      case MenuItemSpec::Kind::Submenu: {
        GMenuModel* sub = model_of(m.children, app);
        g_menu_append_submenu(section, m.label.c_str(), sub);
        g_object_unref(sub);
        break;
      }
      case MenuItemSpec::Kind::Predefined: {
        gchar* action = g_action_print_detailed_name("app.predefined", g_variant_new_string(predefined_key(m.predefined)));
        GMenuItem* it = g_menu_item_new(m.label.c_str(), action);
        g_menu_append_item(section, it);
        g_object_unref(it);
        g_free(action);
        break;
      }
      case MenuItemSpec::Kind::Item: {
        gchar* action = g_action_print_detailed_name("app.menu", g_variant_new_string(m.id.c_str()));
        GMenuItem* it = g_menu_item_new(m.label.c_str(), action);
        g_menu_append_item(section, it);
        g_object_unref(it);
        if (m.accelerator)
          if (auto accel = to_gtk_accelerator(*m.accelerator)) {
            const gchar* accels[] = {accel->c_str(), nullptr};
            gtk_application_set_accels_for_action(app, action, accels);
          }
        g_free(action);
        break;
      }
    }
  }
  flush();
  g_object_unref(section);
  return G_MENU_MODEL(menu);
}

struct HookBox {
  MenuBarHooks hooks;
};

}  // namespace

std::optional<std::string> install_app_menu(GtkApplication* app, const MenuSpec& spec, MenuBarHooks hooks) {
  if (!app) return std::string("No application to attach the menu bar to");
  auto* box = new HookBox{std::move(hooks)};
  g_object_set_data_full(G_OBJECT(app), "zorva-menu-hooks", box, [](gpointer p) { delete static_cast<HookBox*>(p); });
  for (const char* name : {"menu", "predefined"}) {
    if (g_action_map_lookup_action(G_ACTION_MAP(app), name)) g_action_map_remove_action(G_ACTION_MAP(app), name);
    GSimpleAction* a = g_simple_action_new(name, G_VARIANT_TYPE_STRING);
    const bool is_menu = g_strcmp0(name, "menu") == 0;
    g_signal_connect(a, "activate",
                     is_menu ? G_CALLBACK(+[](GSimpleAction*, GVariant* v, gpointer b) {
                       auto* box = static_cast<HookBox*>(b);
                       if (box->hooks.on_item) box->hooks.on_item(g_variant_get_string(v, nullptr));
                     })
                             : G_CALLBACK(+[](GSimpleAction*, GVariant* v, gpointer b) {
                                 auto* box = static_cast<HookBox*>(b);
                                 if (auto p = predefined_from(g_variant_get_string(v, nullptr)))
                                   if (box->hooks.on_predefined) box->hooks.on_predefined(*p);
                               }),
                     box);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(a));
    g_object_unref(a);
  }
  // The bar's top level: one submenu per menu.
  GMenu* bar = g_menu_new();
  for (const auto& top : spec.items) {
    if (top.kind != MenuItemSpec::Kind::Submenu) continue;
    GMenuModel* sub = model_of(top.children, app);
    g_menu_append_submenu(bar, top.label.c_str(), sub);
    g_object_unref(sub);
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  g_object_unref(bar);
  return std::nullopt;
}

void perform_predefined(Predefined p, GtkWindow* window, GtkWidget* web_view) {
  auto* view = web_view && WEBKIT_IS_WEB_VIEW(web_view) ? WEBKIT_WEB_VIEW(web_view) : nullptr;
  auto edit = [&](const char* cmd) {
    if (view) webkit_web_view_execute_editing_command(view, cmd);
  };
  switch (p) {
    case Predefined::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case Predefined::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case Predefined::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case Predefined::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case Predefined::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case Predefined::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case Predefined::Minimize:
      if (window) gtk_window_iconify(window);
      break;
    case Predefined::Maximize:
      if (window) {
        if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
        else gtk_window_maximize(window);
      }
      break;
    case Predefined::CloseWindow:
      if (window) gtk_window_close(window);  // the window's close handling decides (main hides)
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

std::optional<std::string> pick_open_file(const std::vector<std::string>& extensions) {
  GtkFileChooserNative* dlg =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (!dlg) return std::nullopt;
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dlg), TRUE);
  if (!extensions.empty()) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, "Supported Files");
    for (const auto& e : extensions) gtk_file_filter_add_pattern(f, case_insensitive_glob(e).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), f);
  }
  return run_chooser(dlg);
}

std::optional<std::string> pick_save_file(const std::string& default_name) {
  GtkFileChooserNative* dlg =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  if (!dlg) return std::nullopt;
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dlg), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dlg), default_name.c_str());
  if (auto ext = save_filter_extension(default_name)) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, "Target File");
    gtk_file_filter_add_pattern(f, case_insensitive_glob(*ext).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), f);
  }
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
