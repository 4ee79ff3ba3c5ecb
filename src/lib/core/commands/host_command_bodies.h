#pragma once
// The bodies of the 15 host commands, on top of the ports.
#include <functional>
#include <memory>

#include "core/commands.h"
#include "core/intake/open_file_intake.h"
#include "core/ports.h"
#include "core/update/updater.h"

namespace zorva {

struct CommandPorts {
  WindowPort& windows;
  TrayPort& tray;
  DialogPort& dialogs;
  SecretPort& secrets;
  NotifierPort& notifier;
  PendingOpenFile& pending;
  UiDispatcher& ui;  // window work of the async commands runs here
  AppControl& app;
  UpdateSettings update;
  std::function<std::unique_ptr<UpdateHttp>()> make_http;
  std::function<std::unique_ptr<UpdateInstaller>()> make_installer;
};

inline constexpr int kDetachedWidth = 950, kDetachedHeight = 680;
inline constexpr int kDetachedMinWidth = 600, kDetachedMinHeight = 400;

// Letters, digits, "-", "/", ":" and "_" only (and not empty); otherwise the reason.
std::optional<std::string> detached_label_problem(std::string_view label);

class HostCommandBodies : public HostCommands {
 public:
  explicit HostCommandBodies(CommandPorts ports) : p_(std::move(ports)) {}

  Result<Json> read_file_native(const std::string& file_path) override;
  Result<Json> save_file_native(const std::string& file_path, const std::string& base64_content) override;
  Result<Json> write_file_content_native(const std::string& file_path, const std::string& content) override;
  Result<Json> pick_open_file_native(const std::vector<std::string>& filter_extensions) override;
  Result<Json> pick_save_file_native(const std::string& default_name) override;
  Result<Json> store_credential_secure(const std::string& conn_id, const std::string& password) override;
  Result<Json> get_credential_secure(const std::string& conn_id) override;
  Result<Json> delete_credential_secure(const std::string& conn_id) override;
  Result<Json> send_native_notification(const std::string& title, const std::string& body) override;
  Result<Json> set_taskbar_progress(std::optional<std::uint64_t> progress, std::optional<std::string> status) override;
  Result<Json> update_tray_connections(const std::vector<TrayConnectionItem>& connections) override;
  Result<Json> take_pending_open_file() override;
  Result<Json> open_detached_window(const std::string& label, const std::string& title,
                                    const std::string& url) override;
  Result<Json> check_for_update() override;
  Result<Json> install_update() override;

  // Set when a restart after a successful install could not happen; the waiting install call then answers.
  static void restart_failed(std::string why);

 private:
  // Runs fn on the UI thread and waits for it (async commands only).
  Result<Json> on_ui(std::function<Result<Json>()> fn);
  CommandPorts p_;
};

}  // namespace zorva
