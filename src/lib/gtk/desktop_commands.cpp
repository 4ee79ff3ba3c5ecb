#include "gtk/desktop_commands.h"

#include <glib.h>

#include "core/commands/host_command_bodies.h"
#include "gtk/desktop_bus.h"
#include "gtk/desktop_ui.h"
#include "gtk/secret_store.h"
#include "net/curl_http.h"
#include "posix/self_replace_installer.h"

namespace zorva::gtk {
namespace {

struct GtkDialogs final : DialogPort {
  std::optional<std::string> pick_open(std::span<const FileFilter> filters) override { return pick_open_file(filters); }
  std::optional<std::string> pick_save(std::string_view name, std::span<const FileFilter> filters) override {
    return pick_save_file(std::string(name), filters);
  }
};

struct SecretServicePort final : SecretPort {
  SecretStore store;
  Result<void> open() override {
    if (auto e = store.open()) return fail(*e);
    return {};
  }
  Result<void> set(std::string_view account, std::string_view secret) override {
    if (auto e = store.set(std::string(account), std::string(secret))) return fail(*e);
    return {};
  }
  Result<std::optional<std::string>> get(std::string_view account) override {
    auto g = store.get(std::string(account));
    if (g.error) return fail(*g.error);
    return g.value;
  }
  Result<void> remove(std::string_view account) override {
    if (auto e = store.remove(std::string(account))) return fail(*e);
    return {};
  }
};

struct BusNotifier final : NotifierPort {
  void notify(std::string_view title, std::string_view body) noexcept override {
    DesktopNotifier().notify(std::string(title), std::string(body));
  }
};

struct Adapters {
  GtkDialogs dialogs;
  SecretServicePort secrets;
  BusNotifier notifier;
};

// The folder of the running program, resolved once (after an update replaces the file, the link says "deleted").
std::string install_folder() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return ".";
  gchar* dir = g_path_get_dirname(exe);
  std::string d = dir;
  g_free(dir);
  g_free(exe);
  return d;
}

UpdateSettings update_settings(const ApplicationContext& ctx) {
  UpdateSettings s;
  s.current_version = ctx.package.version.to_string();
  const auto& up = ctx.settings.plugins.contains("updater") ? ctx.settings.plugins["updater"] : Json::object();
  if (up.contains("endpoints") && up["endpoints"].is_array() && !up["endpoints"].empty() &&
      up["endpoints"][0].is_string())
    s.endpoint = up["endpoints"][0].get<std::string>();
  if (up.contains("pubkey") && up["pubkey"].is_string()) s.pubkey = up["pubkey"].get<std::string>();
  return s;
}

// In automation mode the updater never falls back to the real endpoint.
class OffUpdater final : public UpdateHttp {
 public:
  HttpResult get(const std::string&, std::uint64_t) override {
    return {std::nullopt, "Updates are off in automation mode: no test update endpoint is set"};
  }
};

class DesktopCommands final : private Adapters, public HostCommandBodies {
 public:
  DesktopCommands(ShellServices& shell, PendingOpenFile& pending, std::string folder, UpdateSettings update,
                  std::function<std::unique_ptr<UpdateHttp>()> make_http)
      : HostCommandBodies(CommandPorts{shell.windows, shell.tray, dialogs, secrets, notifier, pending, shell.ui,
                                       shell.app, std::move(update), std::move(make_http),
                                       [folder] { return std::make_unique<SelfReplaceInstaller>(folder); }}) {}
};

}  // namespace

std::unique_ptr<HostCommands> make_desktop_commands(ShellServices& shell, PendingOpenFile& pending,
                                                    const UpdateTestSettings& test) {
  UpdateSettings update = update_settings(shell.context);
  std::function<std::unique_ptr<UpdateHttp>()> make_http = [] { return std::make_unique<CurlHttpClient>(); };
  if (test.automation) {
    if (test.endpoint.empty()) {
      make_http = [] { return std::make_unique<OffUpdater>(); };
    } else {
      update.endpoint = test.endpoint;
      CurlOptions o;
      if (!test.ca_file.empty()) o.ca_file = test.ca_file;
      make_http = [o] { return std::make_unique<CurlHttpClient>(o); };
    }
  }
  return std::make_unique<DesktopCommands>(shell, pending, install_folder(), std::move(update), std::move(make_http));
}

}  // namespace zorva::gtk
