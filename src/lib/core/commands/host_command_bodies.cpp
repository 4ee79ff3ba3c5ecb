#include "core/commands/host_command_bodies.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "core/base64.h"
#include "core/commands/file_io.h"
#include "core/commands/taskbar.h"
#include "core/lifetime.h"
#include "core/path_text.h"
#include "core/tray/tray_model.h"

namespace zorva {
namespace {

std::mutex restart_mu;
std::optional<std::string> restart_failure;

std::string_view as_view(const std::vector<std::uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

std::optional<std::string> detached_label_problem(std::string_view label) {
  if (label.empty()) return std::string("a window label must not be empty");
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok)
      return "window label `" + std::string(label) +
             "` may contain only letters, digits, \"-\", \"/\", \":\" and \"_\"";
  }
  return std::nullopt;
}

// ---- files ----

Result<Json> HostCommandBodies::read_file_native(const std::string& path) {
  auto r = fileio::read_all(path);
  if (r.error) return fail(fileio::read_failure(path, *r.error));
  return Json(base64::encode(r.bytes));
}

Result<Json> HostCommandBodies::save_file_native(const std::string& path, const std::string& b64) {
  const auto decoded = base64::decode(b64);
  if (!decoded.ok()) return fail(fileio::decode_failure(decoded.error->describe()));
  if (auto err = fileio::write_all(path, as_view(decoded.bytes))) return fail(fileio::write_failure(path, *err));
  return Json(path);
}

Result<Json> HostCommandBodies::write_file_content_native(const std::string& path, const std::string& content) {
  if (auto err = fileio::write_all(path, content)) return fail(fileio::write_failure(path, *err));
  return Json(path);
}

Result<Json> HostCommandBodies::pick_open_file_native(const std::vector<std::string>& exts) {
  std::vector<FileFilter> filters;
  if (!exts.empty()) filters.push_back({"Supported Files", exts});
  auto chosen = p_.dialogs.pick_open(filters);
  return chosen ? Json(*chosen) : Json(nullptr);
}

Result<Json> HostCommandBodies::pick_save_file_native(const std::string& name) {
  std::vector<FileFilter> filters;
  if (auto ext = save_filter_extension(name)) filters.push_back({"Target File", {*ext}});
  auto chosen = p_.dialogs.pick_save(name, filters);
  return chosen ? Json(*chosen) : Json(nullptr);
}

// ---- credentials ----

Result<Json> HostCommandBodies::store_credential_secure(const std::string& id, const std::string& password) {
  if (auto r = p_.secrets.open(); !r) return fail("Keyring init error: " + r.error());
  if (auto r = p_.secrets.set(id, password); !r) return fail("Keyring set error: " + r.error());
  return Json(nullptr);
}

Result<Json> HostCommandBodies::get_credential_secure(const std::string& id) {
  if (auto r = p_.secrets.open(); !r) return fail("Keyring init error: " + r.error());
  auto got = p_.secrets.get(id);
  if (!got) return fail("Keyring get error: " + got.error());
  return *got ? Json(**got) : Json(nullptr);
}

Result<Json> HostCommandBodies::delete_credential_secure(const std::string& id) {
  if (auto r = p_.secrets.open(); !r) return fail("Keyring init error: " + r.error());
  if (auto r = p_.secrets.remove(id); !r) return fail("Keyring delete error: " + r.error());
  return Json(nullptr);
}

// ---- desktop ----

Result<Json> HostCommandBodies::send_native_notification(const std::string& title, const std::string& body) {
  p_.notifier.notify(title, body);
  return Json(nullptr);
}

Result<Json> HostCommandBodies::set_taskbar_progress(std::optional<std::uint64_t> progress,
                                                     std::optional<std::string> status) {
  if (!p_.windows.exists(kMainWindow)) return fail("Main window not found");
  const auto state = taskbar_state_from(status ? std::optional<std::string_view>(*status) : std::nullopt);
  if (auto r = p_.windows.set_progress(kMainWindow, state, taskbar_value_from(progress)); !r) return fail(r.error());
  return Json(nullptr);
}

Result<Json> HostCommandBodies::update_tray_connections(const std::vector<TrayConnectionItem>& connections) {
  if (!p_.tray.exists()) return fail("Tray icon not initialized");
  if (auto r = p_.tray.set_menu(build_tray_menu_spec(connections)); !r) return fail(r.error());
  return Json(nullptr);
}

Result<Json> HostCommandBodies::take_pending_open_file() {
  try {
    auto payload = p_.pending.take();
    return payload ? payload->to_json() : Json(nullptr);
  } catch (...) {  // a broken lock reads as "no file"
    return Json(nullptr);
  }
}

// ---- async ----

Result<Json> HostCommandBodies::on_ui(std::function<Result<Json>()> fn) {
  auto task = std::make_shared<std::packaged_task<Result<Json>()>>(std::move(fn));
  auto done = task->get_future();
  p_.ui.post([task] { (*task)(); });
  return done.get();
}

Result<Json> HostCommandBodies::open_detached_window(const std::string& label, const std::string& title,
                                                     const std::string& url) {
  return on_ui([this, label, title, url]() -> Result<Json> {
    if (p_.windows.exists(label)) {
      (void)p_.windows.show(label);
      (void)p_.windows.focus(label);
      return Json(nullptr);
    }
    if (auto bad = detached_label_problem(label)) return fail("Failed to create detached window: " + *bad);
    WindowSpec spec;
    spec.label = label;
    spec.title = title;
    spec.url = url;
    spec.inner = {kDetachedWidth, kDetachedHeight};
    spec.min_inner = {kDetachedMinWidth, kDetachedMinHeight};
    spec.maximized = false;
    spec.centered = false;
    spec.visible = true;
    if (auto r = p_.windows.create(spec); !r) return fail("Failed to create detached window: " + r.error());
    return Json(nullptr);
  });
}

Result<Json> HostCommandBodies::check_for_update() {
  auto http = p_.make_http();
  auto r = run_update_check(p_.update, *http);
  if (r.error) return fail(*r.error);
  return r.info ? r.info->to_json() : Json(nullptr);
}

Result<Json> HostCommandBodies::install_update() {
  auto http = p_.make_http();
  auto installer = p_.make_installer();
  if (auto err = run_update_install(p_.update, *http, *installer)) return fail(*err);
  // Installed: restart. The call is not answered; should the restart itself fail, say so.
  {
    std::lock_guard l(restart_mu);
    restart_failure.reset();
  }
  p_.ui.post([app = &p_.app] { app->restart(); });
  for (;;) {
    {
      std::lock_guard l(restart_mu);
      if (restart_failure)
        return fail("The update was installed, but the program could not restart: " + *restart_failure);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void HostCommandBodies::restart_failed(std::string why) {
  std::lock_guard l(restart_mu);
  restart_failure = std::move(why);
}

}  // namespace zorva
