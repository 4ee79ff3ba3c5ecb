#include "gtk/desktop_bus.h"

#include <gio/gio.h>

#include <vector>

#include "core/commands/notify_text.h"

namespace zorva {
namespace {

struct NotifyJob {
  std::string title, body;
};

void on_notified(GObject* src, GAsyncResult* res, gpointer) {
  GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
  if (v) g_variant_unref(v);
}

void send_notify(GDBusConnection* bus, NotifyJob* job, const std::vector<std::string>& caps) {
  const std::string body = notification_body(job->body, caps);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("com.zorva.sqlstudio"));
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", kNotificationAppName, 0u, "com.zorva.sqlstudio",
                                       job->title.c_str(), body.c_str(), nullptr, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_notified, nullptr);
  delete job;
}

void on_caps(GObject* src, GAsyncResult* res, gpointer data) {
  auto* job = static_cast<NotifyJob*>(data);
  auto* bus = G_DBUS_CONNECTION(src);
  GError* err = nullptr;
  GVariant* v = g_dbus_connection_call_finish(bus, res, &err);
  if (!v) {  // no notification server: nothing to show, nothing to report
    g_error_free(err);
    delete job;
    return;
  }
  std::vector<std::string> caps;
  GVariantIter* it = nullptr;
  const gchar* cap = nullptr;
  g_variant_get(v, "(as)", &it);
  while (g_variant_iter_loop(it, "&s", &cap)) caps.emplace_back(cap);
  g_variant_iter_free(it);
  g_variant_unref(v);
  send_notify(bus, job, caps);
}

}  // namespace

void DesktopNotifier::notify(const std::string& title, const std::string& body) noexcept {
  try {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    auto* job = new NotifyJob{title, body};
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_caps, job);
    g_object_unref(bus);
  } catch (...) {
  }
}

std::optional<std::string> LauncherEntry::set_progress(TaskbarState state, std::optional<std::uint8_t> value) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::string s = err ? err->message : "no session bus";
    if (err) g_error_free(err);
    return s;
  }
  const auto p = launcher_entry_props(state, value);
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "progress", g_variant_new_double(p.progress));
  g_variant_builder_add(&props, "{sv}", "progress-visible", g_variant_new_boolean(p.progress_visible));
  g_variant_builder_add(&props, "{sv}", "urgent", g_variant_new_boolean(p.urgent));
  const gboolean ok = g_dbus_connection_emit_signal(bus, nullptr, "/com/zorva/sqlstudio/LauncherEntry",
                                                    "com.canonical.Unity.LauncherEntry", "Update",
                                                    g_variant_new("(sa{sv})", kAppUri, &props), &err);
  g_object_unref(bus);
  if (!ok) {
    std::string s = err ? err->message : "the progress signal could not be sent";
    if (err) g_error_free(err);
    return s;
  }
  return std::nullopt;
}

}  // namespace zorva

namespace zorva::gtk {

BusNameWait wait_for_bus_name(const std::string& name, const std::function<bool()>& stop,
                              std::chrono::milliseconds limit) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return stop() ? BusNameWait::Stopped : BusNameWait::NoOwner;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  BusNameWait outcome = BusNameWait::NoOwner;
  for (;;) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    if (owned) {
      outcome = BusNameWait::Owned;
      break;
    }
    if (stop()) {
      outcome = BusNameWait::Stopped;
      break;
    }
    if (!reply || std::chrono::steady_clock::now() >= deadline) break;
    g_usleep(50 * 1000);
  }
  g_object_unref(bus);
  return outcome;
}

}  // namespace zorva::gtk
