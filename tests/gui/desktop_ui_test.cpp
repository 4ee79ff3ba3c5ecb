// The menu bar's actions and accelerators on a real GtkApplication, and recent documents, under Xvfb.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "bus_test_util.h"
#include "core/menu/app_menu.h"
#include "gtk/desktop_ui.h"

using namespace zorva;
using namespace zorva::testing;

namespace {
// "label{accel}" per item, "-" for separators, "label(children)" for submenus.
std::string outline(GtkWidget* shell) {
  std::string s;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* k = kids; k; k = k->next) {
    GtkWidget* mi = GTK_WIDGET(k->data);
    if (!s.empty()) s += " | ";
    if (GTK_IS_SEPARATOR_MENU_ITEM(mi)) {
      s += "-";
      continue;
    }
    s += gtk_menu_item_get_label(GTK_MENU_ITEM(mi));
    if (!gtk_widget_get_sensitive(mi)) s += "!";
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(mi))) s += "(" + outline(sub) + ")";
  }
  g_list_free(kids);
  return s;
}
}  // namespace

TEST(MenuBar, OnlyTheThreeAcceleratorsActAndTheEditorKeysStayFree) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  std::vector<std::string> items;
  std::vector<Predefined> predefined;
  GtkWidget* bar = build_menu_bar(
      build_app_menu_spec(), GTK_WINDOW(window),
      {[&](const std::string& id) { items.push_back(id); }, [&](Predefined p) { predefined.push_back(p); }});
  gtk_container_add(GTK_CONTAINER(window), bar);
  gtk_widget_show_all(window);  // accelerators act only for items of a shown window
  EXPECT_EQ(outline(bar),
            "File(New Connection\u2026 | New Query Tab | Close Tab | - | Export / Import Wizard\u2026 | "
            "Migrate from Navicat\u2026 | - | Quit) | Edit(Undo | Redo | - | Cut | Copy | Paste | Select All) | "
            "View(Toggle Light/Dark Theme | Toggle Inspector Panel) | Window(Minimize | Maximize | - | Close Window) | "
            "Help(How to Use ZorvaSQL Studio | Check for Updates\u2026 | - | About ZorvaSQL Studio)");

  struct Key {
    guint key;
    GdkModifierType mods;
    const char* item;  // nullptr: the key is not bound at all
  };
  const Key keys[] = {
      {GDK_KEY_t, GDK_CONTROL_MASK, "menu:new-query"}, {GDK_KEY_w, GDK_CONTROL_MASK, "menu:close-tab"},
      {GDK_KEY_e, GDK_CONTROL_MASK, "menu:export"},    {GDK_KEY_z, GDK_CONTROL_MASK, nullptr},
      {GDK_KEY_c, GDK_CONTROL_MASK, nullptr},          {GDK_KEY_v, GDK_CONTROL_MASK, nullptr},
      {GDK_KEY_a, GDK_CONTROL_MASK, nullptr},          {GDK_KEY_x, GDK_CONTROL_MASK, nullptr},
      {GDK_KEY_q, GDK_CONTROL_MASK, nullptr},          {GDK_KEY_t, GdkModifierType(0), nullptr},
  };
  for (const auto& k : keys) {
    items.clear();
    const gboolean handled = gtk_accel_groups_activate(G_OBJECT(window), k.key, k.mods);
    EXPECT_EQ(bool(handled), k.item != nullptr) << gdk_keyval_name(k.key);
    if (k.item) {
      EXPECT_EQ(items, std::vector<std::string>{k.item}) << gdk_keyval_name(k.key);
    } else {
      EXPECT_TRUE(items.empty()) << gdk_keyval_name(k.key);
    }
  }
  EXPECT_TRUE(predefined.empty());

  // A rebuilt bar replaces the window's accelerators instead of adding a second set.
  GtkWidget* again = build_menu_bar(build_app_menu_spec(), GTK_WINDOW(window),
                                    {[&](const std::string& id) { items.push_back(id); }, {}});
  gtk_widget_destroy(bar);
  gtk_container_add(GTK_CONTAINER(window), again);
  gtk_widget_show_all(window);
  items.clear();
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_t, GDK_CONTROL_MASK));
  EXPECT_EQ(items, std::vector<std::string>{"menu:new-query"});
  gtk_widget_destroy(window);
}

TEST(RecentDocuments, RelativePathIsRecordedAbsolutely) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const char* data_home = g_get_user_data_dir();
  const auto dir = std::filesystem::temp_directory_path() / ("zorva-recent-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Recent Query.sql") << "select 1;";
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  add_recent_document("Recent Query.sql");
  std::filesystem::current_path(old);
  gchar* uri = g_filename_to_uri((dir / "Recent Query.sql").c_str(), nullptr, nullptr);
  const std::string expected = uri;
  g_free(uri);
  GtkRecentManager* rm = gtk_recent_manager_get_default();
  ASSERT_TRUE(pump_until([&] { return gtk_recent_manager_has_item(rm, expected.c_str()); }));
  GtkRecentInfo* info = gtk_recent_manager_lookup_item(rm, expected.c_str(), nullptr);
  ASSERT_TRUE(info);
  EXPECT_STREQ(gtk_recent_info_get_mime_type(info), "application/sql");
  EXPECT_TRUE(gtk_recent_info_has_application(info, "ZorvaSQL Studio"));
  gtk_recent_info_unref(info);
  // Written to the user's recently-used list on disk.
  const auto xbel = std::filesystem::path(data_home) / "recently-used.xbel";
  ASSERT_TRUE(pump_until([&] {
    std::ifstream in(xbel);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    return s.find("Recent%20Query.sql") != std::string::npos;
  }));
  std::filesystem::remove_all(dir);
}

namespace {
// Answers the next file dialog that appears: records what it offers, then cancels it or chooses `choose`.
struct DialogAnswer {
  std::string choose;  // empty: cancel
  std::vector<std::string> filters;
  std::string current_name;
  bool seen = false;

  static gboolean poll(gpointer self) {
    auto* a = static_cast<DialogAnswer*>(self);
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* dlg = nullptr;
    for (GList* t = tops; t; t = t->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) dlg = GTK_WIDGET(t->data);
    g_list_free(tops);
    if (!dlg) return G_SOURCE_CONTINUE;
    if (a->seen) {  // choosing: the dialog selects the file once its folder has loaded
      gchar* now = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
      const bool ready = now && a->choose == now;
      g_free(now);
      if (!ready) return G_SOURCE_CONTINUE;
      gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
      return G_SOURCE_REMOVE;
    }
    a->seen = true;
    GSList* fl = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dlg));
    for (GSList* f = fl; f; f = f->next) a->filters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(fl);
    if (gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dlg)) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gchar* n = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dlg));
      a->current_name = n ? n : "";
      g_free(n);
    }
    if (a->choose.empty()) {
      gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
    } else {
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dlg), a->choose.c_str());
      return G_SOURCE_CONTINUE;
    }
    return G_SOURCE_REMOVE;
  }
};
}  // namespace

TEST(FileDialogs, FiltersNamesCancelAndChoice) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  g_setenv("GTK_USE_PORTAL", "0", TRUE);
  const auto dir = std::filesystem::temp_directory_path() / ("zorva-dialog-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto existing = (dir / "Query.SQL").string();
  std::ofstream(existing) << "select 1;";

  {  // Save: name preset, one "Target File" filter, cancel gives nothing.
    DialogAnswer a;
    g_timeout_add(50, DialogAnswer::poll, &a);
    const std::vector<FileFilter> filters{{"Target File", {"gz"}}};
    EXPECT_EQ(pick_save_file("report.tar.gz", filters), std::nullopt);
    EXPECT_TRUE(a.seen);
    EXPECT_EQ(a.current_name, "report.tar.gz");
    EXPECT_EQ(a.filters, std::vector<std::string>{"Target File"});
  }
  {  // Open: "Supported Files" over the listed extensions, any letter case; the choice comes back.
    DialogAnswer a;
    a.choose = existing;
    g_timeout_add(50, DialogAnswer::poll, &a);
    const std::vector<FileFilter> filters{{"Supported Files", {"sql", "txt"}}};
    EXPECT_EQ(pick_open_file(filters), std::optional<std::string>(existing));
    EXPECT_EQ(a.filters, std::vector<std::string>{"Supported Files"});
  }
  {  // No extensions: no filter at all.
    DialogAnswer a;
    g_timeout_add(50, DialogAnswer::poll, &a);
    EXPECT_EQ(pick_open_file({}), std::nullopt);
    EXPECT_TRUE(a.filters.empty());
  }
  std::filesystem::remove_all(dir);
}
