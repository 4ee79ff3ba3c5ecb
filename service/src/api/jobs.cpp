// Background jobs: start an export, follow any job, pause, resume and stop it.
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/engine.h"
#include "jobs/dump_job.h"
#include "jobs/execute_sql_job.h"
#include "jobs/export_job.h"
#include "jobs/import_job.h"
#include "jobs/job_registry.h"
#include "jobs/spool.h"
#include "store/files.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zorva {

namespace {

// Files uploaded for an import or a script run and not yet taken by one: held (on disk) for an hour at most, a few at a
// time; the oldest goes first. A file leaves when an import takes it, and is removed with its last holder.
class Uploads {
 public:
  std::string add(std::shared_ptr<SpoolFile> file) {
    std::lock_guard lock(mutex_);
    expire();
    while (files_.size() >= kHeld) {
      auto oldest = files_.begin();
      for (auto it = files_.begin(); it != files_.end(); ++it)
        if (it->second.at < oldest->second.at) oldest = it;
      files_.erase(oldest);
    }
    std::string id = random_id("up_", 16);
    files_[id] = Held{std::move(file), std::chrono::steady_clock::now()};
    return id;
  }
  std::shared_ptr<SpoolFile> take(const std::string& id) {
    std::lock_guard lock(mutex_);
    expire();
    auto it = files_.find(id);
    if (it == files_.end()) return nullptr;
    auto file = std::move(it->second.file);
    files_.erase(it);
    return file;
  }

 private:
  static constexpr std::size_t kHeld = 8;
  struct Held {
    std::shared_ptr<SpoolFile> file;
    std::chrono::steady_clock::time_point at;
  };
  void expire() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = files_.begin(); it != files_.end();)
      it = now - it->second.at > std::chrono::hours(1) ? files_.erase(it) : std::next(it);
  }
  std::mutex mutex_;
  std::map<std::string, Held> files_;
};

Uploads& uploads() {
  static Uploads held;
  return held;
}

// attachment; filename="…" (ASCII, quotes and controls replaced) and filename*=UTF-8''… for the rest.
std::string content_disposition(const std::string& name) {
  std::string plain, encoded;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : name) {
    plain += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
      encoded += static_cast<char>(c);
    else
      encoded += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// The upload a body's uploadId names, taken from those held (so no other call can take it); none when
// the body names none. An id this service never gave, or one already taken, is refused.
std::shared_ptr<SpoolFile> take_upload(const Json& body) {
  const auto id = body.find("uploadId");
  if (id == body.end() || id->is_null()) return nullptr;
  if (!id->is_string()) throw BadRequest("uploadId must be text");
  auto upload = uploads().take(id->get<std::string>());
  if (!upload) throw ApiError(404, "The uploaded file is no longer held by the service; choose the file again");
  return upload;
}

std::shared_ptr<Job> job_named(ServiceContext& context, const PathParams& params) {
  auto job = context.jobs->find(params.at("id"));
  if (!job) throw not_found("Job not found: " + params.at("id"));
  return job;
}

}  // namespace

void register_job_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/jobs/export", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        ExportRequest request = parse_export_request(body);
        request.connection = context.connections->fill_secrets(request.connection);
        auto sessions = context.sessions;
        auto job =
            context.jobs->start("export", [sessions, request](Job& job) { run_export(job, *sessions, request); });
        return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
      });
  router.add_json(
      "POST", "/jobs/dump-sql", BodyRule::Required,
      [&context](const Json& body, const PathParams&, const HttpRequest&) {
        DumpRequest request = parse_dump_request(body);
        request.connection = context.connections->fill_secrets(request.connection);
        auto sessions = context.sessions;
        auto job = context.jobs->start("dump", [&context, sessions, request](Job& job) {
          // The outcome goes to the audit trail: the connection's name only, never its profile.
          AuditEvent event{.category = "BACKUP",
                           .action = "SQL DUMP",
                           .target = dump_filename(request),
                           .database = request.database,
                           .connection = connection_label(request.connection)};
          const auto started = std::chrono::steady_clock::now();
          auto finish = [&](const std::string& status, const std::string& details) {
            event.status = status;
            event.details = details;
            event.duration_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            record_audit(context, event);
          };
          try {
            run_dump(job, *sessions, request);
          } catch (const JobStopped&) {
            finish("FAILED", "Stopped by the user");
            throw;
          } catch (const std::exception& e) {
            finish("FAILED", e.what());
            throw;
          }
          const auto errors = job.counter("errorsCount");
          finish(errors > 0 ? "FAILED" : "SUCCESS",
                 errors > 0 ? std::to_string(errors) + " objects could not be dumped"
                            : std::string(request.with_data ? "Structure and data" : "Structure only"));
        });
        return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
      });
  router.add_json("POST", "/jobs/execute-sql", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    ExecuteSqlRequest request = parse_execute_sql_request(body, take_upload(body));
                    request.connection = context.connections->fill_secrets(request.connection);
                    auto sessions = context.sessions;
                    auto job = context.jobs->start("execute-sql", [sessions, request = std::move(request)](Job& job) {
                      run_execute_sql(job, *sessions, request);
                    });
                    return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
                  });
  // A file for an import, sent as the request's plain body: the listener writes it to a temporary file as
  // it arrives; the reply's id hands it to POST /jobs/import.
  router.add("POST", "/uploads", [](const HttpRequest& request, const PathParams&) {
    if (!request.body_file || request.body_file_size == 0) return json_response(400, failure("The file is empty"));
    const std::uint64_t size = request.body_file_size;
    return json_response(200, {{"success", true}, {"uploadId", uploads().add(request.body_file)}, {"size", size}});
  });
  router.add_json(
      "POST", "/jobs/import", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        ImportRequest request = parse_import_request(body, take_upload(body));
        request.connection = context.connections->fill_secrets(request.connection);
        auto sessions = context.sessions;
        auto job = context.jobs->start(
            "import", [sessions, request = std::move(request)](Job& job) { run_import(job, *sessions, request); });
        return JsonReply{200, {{"success", true}, {"jobId", job->id()}}};
      });
  router.add_json("POST", "/data/export", BodyRule::Required,
                  [](const Json& body, const PathParams&, const HttpRequest&) {
                    return JsonReply{200, export_rows(body)};
                  });
  // Importing rows handed over in the request and streaming an export are calls of the contract this
  // service does not serve: they answer "not available" rather than "unknown call".
  router.add_pending("POST", "/data/import", "Data import");
  router.add_pending("POST", "/export/stream", "Streaming export");
  router.add_json("GET", "/jobs/{id}", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    return JsonReply{200, {{"success", true}, {"job", job_named(context, params)->snapshot()}}};
                  });
  // A finished job's file as a plain download, streamed from its temporary file: the page fetches it
  // with its token header, or a link carries a ticket made for it (POST /tickets).
  router.add("GET", "/jobs/{id}/download", [&context](const HttpRequest&, const PathParams& params) {
    auto job = context.jobs->find(params.at("id"));
    auto file = job ? job->take_download() : std::nullopt;
    if (!file) {
      return json_response(404, {{"success", false},
                                 {"error", job ? "This job has no file to download (it was not kept, or the job "
                                                 "made none)"
                                               : "Job not found: " + params.at("id")}});
    }
    HttpResponse response;
    response.content_type = file->content_type.empty() ? "application/octet-stream" : file->content_type;
    response.headers.emplace_back("Content-Disposition", content_disposition(file->filename));
    response.headers.emplace_back("Cache-Control", "no-store");
    if (!file->spooled) {
      response.body = file->bytes;
      return response;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(file->spooled->path(), ec);
    if (!ec) response.headers.emplace_back("X-File-Size", std::to_string(size));
    // The stream holds the file: it stays on disk until the last byte is sent.
    response.stream = [spooled = file->spooled](const BodyWriter& write) {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(spooled->path().c_str(), "rb"), std::fclose);
      if (!in) throw std::runtime_error("The job's file is gone");
      std::vector<char> buffer(1 << 16);
      for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (n == 0) break;
        if (!write(buffer.data(), n)) return;
      }
      if (std::ferror(in.get())) throw std::runtime_error("Cannot read the job's file");
    };
    return response;
  });
  router.add_json("POST", "/jobs/{id}/pause", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    job_named(context, params)->pause();
                    return JsonReply{200, {{"success", true}}};
                  });
  router.add_json("POST", "/jobs/{id}/resume", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    job_named(context, params)->resume();
                    return JsonReply{200, {{"success", true}}};
                  });
  router.add_json("POST", "/jobs/{id}/stop", BodyRule::Ignored,
                  [&context](const Json&, const PathParams& params, const HttpRequest&) {
                    job_named(context, params)->request_stop();
                    return JsonReply{200, {{"success", true}}};
                  });
}

}  // namespace zorva
