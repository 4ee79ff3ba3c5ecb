#include "dispatcher.h"

#include <algorithm>
#include <cmath>

#include "text.h"

namespace zorva {

std::string command_not_found(std::string_view name) { return "command " + std::string(name) + " not found"; }
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view why) {
  return fill("invalid args `{}` for command `{}`: {}", {key, command, why});
}
std::string plugin_refused(std::string_view command, std::string_view label) {
  return fill("{} not allowed for window `{}`", {command, label});
}
std::string plugin_unsupported(std::string_view command) {
  return std::string(command) + " is not supported on this platform";
}

// ---- arguments --------------------------------------------------------------------------------

namespace {
const char* type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::binary:
      return "binary data";
    case Json::value_t::discarded:
      return "nothing";
    default:
      return "a number";
  }
}
}  // namespace

const Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end()) return nullptr;
  return &*it;
}

Failure ArgReader::refuse(std::string_view key, std::string_view why) const {
  return fail(invalid_argument(command_, key, why));
}

Result<std::string> ArgReader::text(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return refuse(key, "missing required key");
  if (!v->is_string()) return refuse(key, std::string("expected a string, got ") + type_name(*v));
  return v->get<std::string>();
}

Result<std::vector<std::string>> ArgReader::texts(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return refuse(key, "missing required key");
  if (!v->is_array()) return refuse(key, std::string("expected a list of strings, got ") + type_name(*v));
  std::vector<std::string> out;
  for (const auto& e : *v) {
    if (!e.is_string()) return refuse(key, std::string("expected a list of strings, found ") + type_name(e));
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<std::optional<std::uint64_t>> ArgReader::opt_uint(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  if (v->is_number_unsigned()) return std::optional<std::uint64_t>{v->get<std::uint64_t>()};
  if (v->is_number_integer()) return refuse(key, "expected a whole number from 0 upward, got " + v->dump());
  if (v->is_number_float()) {
    double d = v->get<double>();
    // 1e2 is a whole number written in exponent form; 12.5 and -5.0 are not acceptable.
    if (std::isfinite(d) && d >= 0 && std::floor(d) == d && d < 18446744073709551616.0)
      return std::optional<std::uint64_t>{static_cast<std::uint64_t>(d)};
    return refuse(key, "expected a whole number from 0 upward, got " + v->dump());
  }
  return refuse(key, std::string("expected a whole number, got ") + type_name(*v));
}

Result<std::optional<std::string>> ArgReader::opt_text(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return refuse(key, std::string("expected a string, got ") + type_name(*v));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::vector<TrayConnectionItem>> ArgReader::tray_items(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return refuse(key, "missing required key");
  if (!v->is_array()) return refuse(key, std::string("expected a list of connections, got ") + type_name(*v));
  std::vector<TrayConnectionItem> out;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const Json& e = (*v)[i];
    const std::string at = "connection " + std::to_string(i) + ": ";
    if (e.is_object()) {
      for (const char* field : {"id", "name"}) {
        auto it = e.find(field);
        if (it == e.end()) return refuse(key, at + "missing field `" + field + "`");
        if (!it->is_string())
          return refuse(key, at + "field `" + field + "` is " + type_name(*it) + ", expected a string");
      }
      out.push_back({e["id"].get<std::string>(), e["name"].get<std::string>()});
    } else if (e.is_array()) {
      if (e.size() != 2) return refuse(key, at + "expected [id, name], got " + std::to_string(e.size()) + " elements");
      if (!e[0].is_string() || !e[1].is_string()) return refuse(key, at + "expected [id, name] as two strings");
      out.push_back({e[0].get<std::string>(), e[1].get<std::string>()});
    } else {
      return refuse(key, at + std::string("expected an object or a two-element list, got ") + type_name(e));
    }
  }
  return out;
}

// ---- host commands ----------------------------------------------------------------------------

namespace {
#define ZORVA_ARG(var, expr) \
  auto var = (expr);         \
  if (!var) return var.failure();

// Each entry reads its arguments in the order given here; the first refused one is reported.
const std::vector<HostCommandSpec> kHostCommands = {
    {"read_file_native", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(path, r.text("filePath"));
       return b.read_file_native(*path);
     }},
    {"save_file_native", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(path, r.text("filePath"));
       ZORVA_ARG(content, r.text("base64Content"));
       return b.save_file_native(*path, *content);
     }},
    {"write_file_content_native", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(path, r.text("filePath"));
       ZORVA_ARG(content, r.text("content"));
       return b.write_file_content_native(*path, *content);
     }},
    {"pick_open_file_native", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(exts, r.texts("filterExtensions"));
       return b.pick_open_file_native(*exts);
     }},
    {"pick_save_file_native", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(def, r.text("defaultName"));
       return b.pick_save_file_native(*def);
     }},
    {"store_credential_secure", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(id, r.text("connId"));
       ZORVA_ARG(pw, r.text("password"));
       return b.store_credential_secure(*id, *pw);
     }},
    {"get_credential_secure", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(id, r.text("connId"));
       return b.get_credential_secure(*id);
     }},
    {"delete_credential_secure", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(id, r.text("connId"));
       return b.delete_credential_secure(*id);
     }},
    {"send_native_notification", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(title, r.text("title"));
       ZORVA_ARG(body, r.text("body"));
       return b.send_native_notification(*title, *body);
     }},
    {"set_taskbar_progress", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(progress, r.opt_uint("progress"));
       ZORVA_ARG(status, r.opt_text("status"));
       return b.set_taskbar_progress(*progress, *status);
     }},
    {"update_tray_connections", Runs::Sync,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(items, r.tray_items("connections"));
       return b.update_tray_connections(*items);
     }},
    {"take_pending_open_file", Runs::Sync,
     [](HostCommands& b, const ArgReader&) -> Result<Json> { return b.take_pending_open_file(); }},
    {"open_detached_window", Runs::Async,
     [](HostCommands& b, const ArgReader& r) -> Result<Json> {
       ZORVA_ARG(label, r.text("label"));
       ZORVA_ARG(title, r.text("title"));
       ZORVA_ARG(url, r.text("url"));
       return b.open_detached_window(*label, *title, *url);
     }},
    {"check_for_update", Runs::Async,
     [](HostCommands& b, const ArgReader&) -> Result<Json> { return b.check_for_update(); }},
    {"install_update", Runs::Async,
     [](HostCommands& b, const ArgReader&) -> Result<Json> { return b.install_update(); }},
};
#undef ZORVA_ARG

// The shortest and longest registered names: anything outside is turned away before the lookup.
struct NameBounds {
  std::size_t shortest = std::string_view::npos, longest = 0;
};
const NameBounds kNameBounds = [] {
  NameBounds b;
  for (const auto& c : kHostCommands) {
    b.shortest = std::min(b.shortest, c.name.size());
    b.longest = std::max(b.longest, c.name.size());
  }
  return b;
}();

Result<Json> run_command(HostCommands& bodies, const HostCommandSpec& command, const Json& args) {
  return command.invoke(bodies, ArgReader(command.name, args));
}
}  // namespace

const std::vector<HostCommandSpec>& host_command_catalogue() { return kHostCommands; }

const HostCommandSpec* find_host_command(std::string_view name) {
  if (name.size() < kNameBounds.shortest || name.size() > kNameBounds.longest) return nullptr;
  for (const auto& c : kHostCommands)
    if (c.name == name) return &c;
  return nullptr;
}

Dispatch CommandDispatcher::dispatch_command(std::string_view name, const Json& args, Reply reply) {
  const HostCommandSpec* entry = find_host_command(name);
  if (!entry) return Dispatch::Declined;
  if (entry->runs == Runs::Sync) {
    reply(run_command(bodies_, *entry, args));
    return Dispatch::Handled;
  }
  pool_.run([this, entry, args, reply = std::move(reply)]() mutable {
    auto outcome = run_command(bodies_, *entry, args);
    ui_.post([reply = std::move(reply), outcome = std::move(outcome)]() mutable { reply(std::move(outcome)); });
  });
  return Dispatch::Handled;
}

// ---- events -----------------------------------------------------------------------------------

std::uint32_t EventHub::listen(std::string_view label, std::string_view event) {
  std::lock_guard lock(mu_);
  std::uint32_t id = next_id_++;
  by_window_[std::string(label)][id] = std::string(event);
  return id;
}

void EventHub::unlisten(std::string_view label, std::uint32_t id) {
  std::lock_guard lock(mu_);
  auto it = by_window_.find(label);
  if (it != by_window_.end()) it->second.erase(id);
}

void EventHub::forget_window(std::string_view label) {
  std::lock_guard lock(mu_);
  auto it = by_window_.find(label);
  if (it != by_window_.end()) by_window_.erase(it);
}

bool EventHub::listens(std::string_view label, std::string_view event) const {
  std::lock_guard lock(mu_);
  auto it = by_window_.find(label);
  if (it == by_window_.end()) return false;
  for (const auto& [id, e] : it->second)
    if (e == event) return true;
  return false;
}

std::vector<std::string> EventHub::targets(std::string_view event) const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& [label, ids] : by_window_)
    for (const auto& [id, e] : ids)
      if (e == event) {
        out.push_back(label);
        break;
      }
  return out;
}

// ---- plug-in commands -------------------------------------------------------------------------

Result<Json> PluginCommands::call(const Caller& caller, std::string_view area, std::string_view command,
                                  const Json& args) {
  const std::string full = "plugin:" + std::string(area) + "|" + std::string(command);
  ArgReader r(full, args);
  if (area == "app") {
    if (command == "version") return Json(identity_.version);
    if (command == "name") return Json(identity_.name);
    if (command == "identifier") return Json(identity_.identifier);
    if (command == "shell_version") return Json(identity_.version);
    if (command == "supports_multiple_windows") return Json(true);
  } else if (area == "event") {
    if (command == "listen") {
      auto event = r.text("event");
      if (!event) return event.failure();
      const auto id = hub_.listen(caller.label, *event);
      events_.listening(caller.label, *event);
      return Json(id);
    }
    if (command == "unlisten") {
      auto event = r.text("event");
      if (!event) return event.failure();
      auto id = r.opt_uint("id");
      if (!id) return id.failure();
      if (*id) hub_.unlisten(caller.label, static_cast<std::uint32_t>(**id));
      return Json(nullptr);
    }
    if (command == "emit" || command == "emit_to") {
      auto event = r.text("event");
      if (!event) return event.failure();
      Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
      if (command == "emit") {
        events_.emit_all(*event, payload);
      } else {
        auto target = r.text("target");
        if (!target) return target.failure();
        events_.emit_to(*target, *event, payload);
      }
      return Json(nullptr);
    }
  } else if (area == "window") {
    if (command == "toggle_maximize") {
      auto res = windows_.toggle_maximize(caller.label);
      if (!res) return res.failure();
      return Json(nullptr);
    }
    if (command == "is_maximized") {
      auto res = windows_.is_maximized(caller.label);
      if (!res) return res.failure();
      return Json(*res);
    }
    if (command == "is_visible") {
      auto res = windows_.is_visible(caller.label);
      if (!res) return res.failure();
      return Json(*res);
    }
    auto res = windows_.query(caller.label, command);
    if (res) return res;
  } else if (area == "webview") {
    if (command == "toggle_devtools") {
      auto res = windows_.toggle_devtools(caller.label);
      if (!res) return res.failure();
      return Json(nullptr);
    }
  }
  return fail(plugin_unsupported(full));
}

void BridgeRouter::on_call(const Caller& caller, std::string_view command, const Json& args, Reply reply) {
  std::string_view area, name;
  const bool plugin = split_plugin_command(command, &area, &name);
  if (!permissions_.allows(command, caller.label, caller.local)) {
    reply(fail(plugin ? plugin_refused(command, caller.label) : command_not_found(command)));
    return;
  }
  if (plugin) {
    reply(plugins_.call(caller, area, name, args));
    return;
  }
  if (dispatcher_.dispatch_command(command, args, reply) == Dispatch::Declined) reply(fail(command_not_found(command)));
}

}  // namespace zorva
