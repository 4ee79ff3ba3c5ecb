#pragma once
// Helpers for tests that talk to the session bus as another client would.
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace zorva::testing {

inline bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    usleep(2000);
  }
  return true;
}

// A second, private connection to the session bus (a "different process" as far as the bus is concerned).
inline GDBusConnection* private_session_connection() {
  gchar* addr = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!addr) return nullptr;
  GDBusConnection* c =
      g_dbus_connection_new_for_address_sync(addr,
                                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, nullptr);
  g_free(addr);
  return c;
}

// Calls a method asynchronously and pumps the main context until the reply (the callee lives in this process).
inline GVariant* call(GDBusConnection* c, const std::string& dest, const char* path, const char* iface,
                      const char* method, GVariant* args, GError** err = nullptr) {
  struct R {
    GVariant* v = nullptr;
    GError* e = nullptr;
    bool done = false;
  } r;
  g_dbus_connection_call(
      c, dest.c_str(), path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer p) {
        auto* r = static_cast<R*>(p);
        r->v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &r->e);
        r->done = true;
      },
      &r);
  pump_until([&] { return r.done; });
  if (err)
    *err = r.e;
  else if (r.e)
    g_error_free(r.e);
  return r.v;
}

}  // namespace zorva::testing
