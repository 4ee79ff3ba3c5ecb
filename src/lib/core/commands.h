#pragma once
// The bodies of the 15 host commands, with their arguments already read. Bodies that are not built yet answer
// the "not available" failure; the real ones override these.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "result.h"

namespace zorva {

struct TrayConnectionItem {
  std::string id;
  std::string name;
};

std::string not_available(std::string_view command);

struct HostCommands {
  virtual ~HostCommands() = default;
  // sync, UI thread
  virtual Result<Json> read_file_native(const std::string& file_path);
  virtual Result<Json> save_file_native(const std::string& file_path, const std::string& base64_content);
  virtual Result<Json> write_file_content_native(const std::string& file_path, const std::string& content);
  virtual Result<Json> pick_open_file_native(const std::vector<std::string>& filter_extensions);
  virtual Result<Json> pick_save_file_native(const std::string& default_name);
  virtual Result<Json> store_credential_secure(const std::string& conn_id, const std::string& password);
  virtual Result<Json> get_credential_secure(const std::string& conn_id);
  virtual Result<Json> delete_credential_secure(const std::string& conn_id);
  virtual Result<Json> send_native_notification(const std::string& title, const std::string& body);
  virtual Result<Json> set_taskbar_progress(std::optional<std::uint64_t> progress, std::optional<std::string> status);
  virtual Result<Json> update_tray_connections(const std::vector<TrayConnectionItem>& connections);
  virtual Result<Json> take_pending_open_file();
  // async, worker thread
  virtual Result<Json> open_detached_window(const std::string& label, const std::string& title, const std::string& url);
  virtual Result<Json> check_for_update();
  virtual Result<Json> install_update();
};

}  // namespace zorva
