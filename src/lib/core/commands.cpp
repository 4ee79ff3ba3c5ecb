#include "commands.h"

namespace zorva {

std::string not_available(std::string_view command) {
  return "command " + std::string(command) + " is not available in this build yet";
}

Result<Json> HostCommands::read_file_native(const std::string&) { return fail(not_available("read_file_native")); }
Result<Json> HostCommands::save_file_native(const std::string&, const std::string&) {
  return fail(not_available("save_file_native"));
}
Result<Json> HostCommands::write_file_content_native(const std::string&, const std::string&) {
  return fail(not_available("write_file_content_native"));
}
Result<Json> HostCommands::pick_open_file_native(const std::vector<std::string>&) {
  return fail(not_available("pick_open_file_native"));
}
Result<Json> HostCommands::pick_save_file_native(const std::string&) {
  return fail(not_available("pick_save_file_native"));
}
Result<Json> HostCommands::store_credential_secure(const std::string&, const std::string&) {
  return fail(not_available("store_credential_secure"));
}
Result<Json> HostCommands::get_credential_secure(const std::string&) {
  return fail(not_available("get_credential_secure"));
}
Result<Json> HostCommands::delete_credential_secure(const std::string&) {
  return fail(not_available("delete_credential_secure"));
}
Result<Json> HostCommands::send_native_notification(const std::string&, const std::string&) {
  return fail(not_available("send_native_notification"));
}
Result<Json> HostCommands::set_taskbar_progress(std::optional<std::uint64_t>, std::optional<std::string>) {
  return fail(not_available("set_taskbar_progress"));
}
Result<Json> HostCommands::update_tray_connections(const std::vector<TrayConnectionItem>&) {
  return fail(not_available("update_tray_connections"));
}
Result<Json> HostCommands::take_pending_open_file() { return fail(not_available("take_pending_open_file")); }
Result<Json> HostCommands::open_detached_window(const std::string&, const std::string&, const std::string&) {
  return fail(not_available("open_detached_window"));
}
Result<Json> HostCommands::check_for_update() { return fail(not_available("check_for_update")); }
Result<Json> HostCommands::install_update() { return fail(not_available("install_update")); }

}  // namespace zorva
