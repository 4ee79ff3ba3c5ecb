// The menu bar's actions and accelerators on a real GtkApplication, and recent documents, under Xvfb.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "bus_test_util.hpp"
#include "gtk/desktop_ui.hpp"
#include "menu/app_menu.hpp"

using namespace zorva;
using namespace zorva::testing;

namespace {
std::vector<std::string> accels_for(GtkApplication* app, const char* detailed) {
  std::vector<std::string> out;
  gchar** a = gtk_application_get_accels_for_action(app, detailed);
  for (gchar** p = a; p && *p; ++p) out.emplace_back(*p);
  g_strfreev(a);
  return out;
}
std::string detailed(const char* action, const char* target) {
  gchar* s = g_action_print_detailed_name(action, g_variant_new_string(target));
  std::string r = s;
  g_free(s);
  return r;
}
}  // namespace

TEST(MenuBar, ActionsAndOnlyTheThreeAccelerators) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  GtkApplication* app = gtk_application_new("com.zorva.sqlstudio.menutest", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  std::vector<std::string> items;
  std::vector<Predefined> predefined;
  ASSERT_FALSE(install_app_menu(app, build_app_menu_spec(),
                                {[&](const std::string& id) { items.push_back(id); },
                                 [&](Predefined p) { predefined.push_back(p); }}));

  struct Accel {
    const char* id;
    std::vector<std::string> keys;
  };
  const Accel table[] = {{"menu:new-query", {"<Primary>t"}},
                         {"menu:close-tab", {"<Primary>w"}},
                         {"menu:export", {"<Primary>e"}},
                         {"menu:new-connection", {}},
                         {"menu:quit", {}}};
  for (const auto& a : table) EXPECT_EQ(accels_for(app, detailed("app.menu", a.id).c_str()), a.keys) << a.id;
  for (const char* p : {"undo", "redo", "cut", "copy", "paste", "select-all"})
    EXPECT_TRUE(accels_for(app, detailed("app.predefined", p).c_str()).empty()) << p;
  // Nothing in the whole application is bound to the editor's keys.
  for (const char* key : {"<Control>z", "<Control>c", "<Control>v", "<Control>a", "<Control><Shift>z"}) {
    gchar** actions = gtk_application_get_actions_for_accel(app, key);
    EXPECT_TRUE(!actions || !actions[0]) << key;
    g_strfreev(actions);
  }

  g_action_group_activate_action(G_ACTION_GROUP(app), "menu", g_variant_new_string("menu:new-query"));
  g_action_group_activate_action(G_ACTION_GROUP(app), "predefined", g_variant_new_string("undo"));
  g_action_group_activate_action(G_ACTION_GROUP(app), "predefined", g_variant_new_string("no-such"));
  EXPECT_EQ(items, std::vector<std::string>{"menu:new-query"});
  EXPECT_EQ(predefined, std::vector<Predefined>{Predefined::Undo});

  // The bar: five menus in order.
  GMenuModel* bar = gtk_application_get_menubar(app);
  ASSERT_TRUE(bar);
  std::vector<std::string> labels;
  for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
    gchar* l = nullptr;
    g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s", &l);
    labels.emplace_back(l ? l : "");
    g_free(l);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  g_object_unref(app);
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
