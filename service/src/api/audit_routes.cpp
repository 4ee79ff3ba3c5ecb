// The audit calls: /audit/logs, /audit/record, /audit/files, /audit/folder, /audit/clear,
// /audit/open-folder and /audit/download.
#include "api/routes.h"
#include "audit/audit_log.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace zorva {
namespace {

AuditLog& log_of(ServiceContext& context) {
  if (!context.audit) throw ApiError(503, "The audit trail is not available in this service run");
  return *context.audit;
}

std::size_t limit_of(const HttpRequest& request) {
  auto it = request.query.find("limit");
  if (it == request.query.end() || it->second.empty()) return 200;
  try {
    std::size_t used = 0;
    const long long value = std::stoll(it->second, &used);
    if (used != it->second.size()) throw std::invalid_argument("limit");
    return static_cast<std::size_t>(std::clamp<long long>(value, 1, 1000));
  } catch (const std::exception&) {
    throw bad_request("'limit' must be a whole number");
  }
}

std::string query_value(const HttpRequest& request, const char* key) {
  auto it = request.query.find(key);
  return it == request.query.end() ? "" : it->second;
}

// Starts the program with the folder as its only argument: no shell, nothing of the request in it.
void open_in_file_manager(const std::string& program, const std::filesystem::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program_copy = program, folder_text = folder.string();
  char* argv[] = {program_copy.data(), folder_text.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("Could not start " + program + ": " + std::strerror(rc));
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

void register_audit_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "GET", "/audit/logs", BodyRule::Ignored, [&context](const Json&, const PathParams&, const HttpRequest& request) {
        AuditLog& log = log_of(context);
        Json logs = log.recent(query_value(request, "category"), query_value(request, "search"), limit_of(request));
        return JsonReply{
            200,
            Json{{"success", true}, {"logs", std::move(logs)}, {"folder", log.folder().string()}, {"os", "linux"}}};
      });

  // Records sent by the front end (the PIN request). The service sets id and time.
  router.add_json("POST", "/audit/record", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    AuditLog& log = log_of(context);
                    AuditEvent event;
                    event.category = text_field(body, "category");
                    event.action = text_field(body, "action");
                    if (event.category.empty() || event.action.empty())
                      throw bad_request("Fields 'category' and 'action' are required");
                    event.query = text_field(body, "query");
                    event.target = text_field(body, "target");
                    event.database = text_field(body, "database");
                    event.connection = text_field(body, "connection");
                    event.user = text_field(body, "user", "User");
                    event.status = text_field(body, "status", "SUCCESS");
                    event.details = text_field(body, "details");
                    if (auto ms = body.find("durationMs"); ms != body.end() && ms->is_number())
                      event.duration_ms = ms->get<double>();
                    log.record(std::move(event));
                    return JsonReply{200, Json{{"success", true}}};
                  });

  router.add_json("GET", "/audit/files", BodyRule::Ignored,
                  [&context](const Json&, const PathParams&, const HttpRequest&) {
                    return JsonReply{200, Json{{"success", true}, {"files", log_of(context).files()}}};
                  });

  router.add_json("GET", "/audit/folder", BodyRule::Ignored,
                  [&context](const Json&, const PathParams&, const HttpRequest&) {
                    return JsonReply{200, Json{{"success", true}, {"folder", log_of(context).folder().string()}}};
                  });

  router.add_json("POST", "/audit/clear", BodyRule::Ignored,
                  [&context](const Json&, const PathParams&, const HttpRequest& request) {
                    log_of(context).clear(query_value(request, "user"));
                    return JsonReply{200, Json{{"success", true}}};
                  });

  router.add_json("POST", "/audit/open-folder", BodyRule::Ignored,
                  [&context](const Json&, const PathParams&, const HttpRequest&) {
                    AuditLog& log = log_of(context);
                    std::error_code ec;
                    std::filesystem::create_directories(log.folder(), ec);
                    open_in_file_manager(log.open_program(), log.folder());
                    return JsonReply{200, Json{{"success", true}, {"folder", log.folder().string()}}};
                  });

  // The log as plain text. Only a plain audit file name of the folder is served; no name = today's.
  router.add("GET", "/audit/download", [&context](const HttpRequest& request, const PathParams&) {
    if (!context.audit) return json_response(503, failure("The audit trail is not available in this service run"));
    const std::string name = query_value(request, "file");
    auto path = context.audit->file_for_download(name);
    if (!path) return json_response(400, failure("Not an audit log file name: " + name));
    struct stat st {};
    const bool present = ::lstat(path->c_str(), &st) == 0;
    if (present && !S_ISREG(st.st_mode)) return json_response(400, failure("Not an audit log file: " + name));
    std::ifstream in(*path, std::ios::binary);
    if (!present || !in) {
      if (name.empty()) {  // nothing recorded today yet
        HttpResponse empty;
        empty.content_type = "text/plain; charset=utf-8";
        return empty;
      }
      return json_response(404,
                           failure("Audit log file not found: " + name + " (it may have been rotated or removed)"));
    }
    std::ostringstream text;
    text << in.rdbuf();
    HttpResponse response;
    response.content_type = "text/plain; charset=utf-8";
    response.body = text.str();
    response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + path->filename().string() + "\"");
    return response;
  });
}

}  // namespace zorva
