// The credential store, notifications and taskbar progress against real session-bus services.
// Runs under dbus-run-session with gnome-keyring unlocked in that session.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bus_test_util.h"
#include "gtk/desktop_bus.h"
#include "gtk/secret_store.h"

using namespace zorva;
using zorva::testing::pump_until;

namespace {

std::string unique_id(const char* stem) {
  return std::string(stem) + "-" + std::to_string(getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

}  // namespace

TEST(CredentialStore, RoundTripInTheSessionKeyring) {
  SecretStore store;
  ASSERT_FALSE(store.open()) << "no Secret Service in this session";
  const auto a = unique_id("conn-a"), b = unique_id("conn-b");

  EXPECT_FALSE(store.get(a).value);  // never stored: absent, no error
  EXPECT_FALSE(store.get(a).error);
  ASSERT_FALSE(store.set(a, "s3cret 'pw' \xC3\xA9"));
  ASSERT_FALSE(store.set(b, "other"));
  EXPECT_EQ(store.get(a).value, std::optional<std::string>("s3cret 'pw' \xC3\xA9"));
  ASSERT_FALSE(store.set(a, "second"));  // replaces
  EXPECT_EQ(store.get(a).value, std::optional<std::string>("second"));
  EXPECT_EQ(store.get(b).value, std::optional<std::string>("other"));  // ids isolated

  // Another process sees the entry under the same service and account.
  EXPECT_EQ(run("secret-tool lookup service com.zorva.sqlstudio account '" + a + "'"), "second");

  EXPECT_FALSE(store.remove(a));
  EXPECT_FALSE(store.remove(a));  // deleting twice succeeds
  EXPECT_FALSE(store.get(a).value);
  EXPECT_EQ(store.get(b).value, std::optional<std::string>("other"));
  EXPECT_FALSE(store.remove(b));
}

TEST(CredentialStore, NoSecretServiceGivesACleanError) {
  const std::string probe = std::string(ZORVA_BIN_DIR) + "/zorva_secret_probe";
  const auto out = run("env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus " + probe + " get x 2>/dev/null");
  EXPECT_EQ(out.rfind("init error: ", 0), 0u) << out;
  EXPECT_GT(out.size(), std::string("init error: \n").size()) << out;
}

namespace {

// A small notification server on the session bus that records what it receives.
struct FakeNotifyServer {
  GDBusConnection* conn = nullptr;
  guint reg = 0, owner = 0;
  bool markup = false;
  bool owned = false;
  std::vector<std::vector<std::string>> calls;  // app_name, summary, body, desktop-entry

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* inv, gpointer self_) {
    auto* self = static_cast<FakeNotifyServer*>(self_);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      const gchar* with[] = {"body", "body-markup", nullptr};
      const gchar* without[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", self->markup ? with : without));
    } else if (g_strcmp0(method, "Notify") == 0) {
      const gchar *app, *icon, *summary, *body;
      guint32 replaces;
      GVariant* hints = nullptr;
      GVariantIter* actions = nullptr;
      gint32 timeout;
      g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      const gchar* entry = "";
      g_variant_lookup(hints, "desktop-entry", "&s", &entry);
      self->calls.push_back({app, summary, body, entry});
      g_variant_iter_free(actions);
      g_variant_unref(hints);
      g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", 7u));
    } else {
      g_dbus_method_invocation_return_value(inv, nullptr);
    }
  }

  bool start() {
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='Notify'><arg type='s'/><arg type='u'/><arg type='s'/><arg type='s'/><arg type='s'/>"
        "<arg type='as'/><arg type='a{sv}'/><arg type='i'/><arg type='u' direction='out'/></method>"
        "</interface></node>";
    gchar* addr = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!addr) return false;
    conn = g_dbus_connection_new_for_address_sync(addr,
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
    g_free(addr);
    if (!conn) return false;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vt = {on_call, nullptr, nullptr, {}};
    reg = g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications", info->interfaces[0], &vt, this,
                                            nullptr, nullptr);
    g_dbus_node_info_unref(info);
    owner = g_bus_own_name_on_connection(
        conn, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection*, const gchar*, gpointer s) { static_cast<FakeNotifyServer*>(s)->owned = true; }, nullptr,
        this, nullptr);
    return pump_until([this] { return owned; });
  }
  ~FakeNotifyServer() {
    if (owner) g_bus_unown_name(owner);
    if (reg) g_dbus_connection_unregister_object(conn, reg);
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
  }
};

}  // namespace

TEST(Notifications, ReachTheSessionNotificationServerLiterally) {
  FakeNotifyServer server;
  ASSERT_TRUE(server.start());
  const std::string title = "it's \u2019done\u2019";
  const std::string body = "cost $5 `now` \"quoted\" <b>&\nsecond line";
  struct Case {
    bool markup;
    std::string expected_body;
  };
  const Case cases[] = {{false, body}, {true, "cost $5 `now` \"quoted\" &lt;b&gt;&amp;\nsecond line"}};
  for (const auto& c : cases) {
    server.markup = c.markup;
    server.calls.clear();
    DesktopNotifier().notify(title, body);
    ASSERT_TRUE(pump_until([&] { return !server.calls.empty(); }));
    EXPECT_EQ(server.calls[0],
              (std::vector<std::string>{"ZorvaSQL Studio", title, c.expected_body, "com.zorva.sqlstudio"}));
  }
}

TEST(TaskbarProgress, LauncherEntrySignalCarriesTheMappedState) {
  struct Seen {
    std::string uri;
    double progress = -1;
    gboolean visible = FALSE, urgent = FALSE;
    int count = 0;
  } seen;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  // Only this process's own signals: other test processes may share the bus.
  const guint sub = g_dbus_connection_signal_subscribe(
      bus, g_dbus_connection_get_unique_name(bus), "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer s) {
        auto* seen = static_cast<Seen*>(s);
        const gchar* uri = nullptr;
        GVariant* props = nullptr;
        g_variant_get(params, "(&s@a{sv})", &uri, &props);
        seen->uri = uri;
        g_variant_lookup(props, "progress", "d", &seen->progress);
        g_variant_lookup(props, "progress-visible", "b", &seen->visible);
        g_variant_lookup(props, "urgent", "b", &seen->urgent);
        g_variant_unref(props);
        ++seen->count;
      },
      &seen, nullptr);
  struct Case {
    TaskbarState state;
    std::optional<std::uint8_t> value;
    double progress;
    bool visible, urgent;
  };
  const Case cases[] = {{TaskbarState::Normal, 100, 1.0, true, false},
                        {TaskbarState::Error, std::nullopt, 0.0, false, true},
                        {TaskbarState::None, std::nullopt, 0.0, false, false}};
  for (const auto& c : cases) {
    const int before = seen.count;
    ASSERT_FALSE(LauncherEntry().set_progress(c.state, c.value));
    ASSERT_TRUE(pump_until([&] { return seen.count > before; }));
    EXPECT_EQ(seen.uri, "application://com.zorva.sqlstudio.desktop");
    EXPECT_DOUBLE_EQ(seen.progress, c.progress);
    EXPECT_EQ(bool(seen.visible), c.visible);
    EXPECT_EQ(bool(seen.urgent), c.urgent);
  }
  g_dbus_connection_signal_unsubscribe(bus, sub);
  g_object_unref(bus);
}
