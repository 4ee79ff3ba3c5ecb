// The file browser's transfers: an upload in the request's body, an upload or download between a
// local path and the remote host run as a registered transfer whose progress a poll reads, and a
// download streamed to the client.
#include "api/ssh_parts.h"
#include "ssh/forms.h"
#include "store/files.h"

#include <fcntl.h>

#include <fstream>
#include <regex>

namespace zorva::ssh_calls {
namespace {

namespace fs = std::filesystem;

Cancelled cancel_check(const HttpRequest& request) {
  return [gone = request.client_gone] { return gone && gone(); };
}

std::mutex g_progress_mutex;

std::string transfer_id_of(const Json& body) {
  std::string id = text_field(body, "transferId");
  static const std::regex pattern("^[A-Za-z0-9_-]{1,80}$");
  if (id.empty()) return random_id("tr_", 12);
  if (!std::regex_match(id, pattern)) throw bad_request("transferId may hold only letters, digits, '_' and '-'");
  return id;
}

// Runs a transfer registered under its id before the work starts; its end state follows the outcome.
template <typename Fn>
JsonReply run_transfer(const std::string& id, Fn&& work) {
  auto& transfers = ssh::pool()->transfers();
  auto state = transfers.start(id);
  Progress progress(state, g_progress_mutex);
  try {
    work(progress);
  } catch (const ApiError& error) {
    transfers.finish(id, error.status() == 499 ? "cancelled" : "failed", error.what());
    throw;
  } catch (const std::exception& error) {
    transfers.finish(id, "failed", error.what());
    throw;
  }
  transfers.finish(id, "done");
  return JsonReply(200, Json{{"success", true}, {"transferId", id}});
}

std::string content_disposition(const std::string& name) {
  std::string ascii, encoded;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : name) {
    ascii += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
      encoded += static_cast<char>(c);
    else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace

void register_sftp_transfer_routes(Router& router, ServiceContext& context) {
  router.add("POST", "/sftp/upload", [&context](const HttpRequest& request, const PathParams&) {
    try {
      const auto parts = ssh::parse_multipart(request.body);
      Json fields = Json::object();
      const ssh::FormPart* file = nullptr;
      for (const auto& part : parts) {
        if (part.name == "file")
          file = &part;
        else
          fields[part.name] = part.data;
      }
      if (!file) throw bad_request("The upload has no file");
      const std::string name = ssh::safe_base_name(file->filename);
      const std::string dir = text_field(fields, "remoteDir", ".");
      auto sftp = sftp_for(context, fields);
      const std::string remote = ssh::child_path(sftp->real_path(dir.empty() ? "." : dir), name);
      ssh::RemoteFile out(*sftp, remote, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      try {
        out.write(file->data.data(), file->data.size());
        out.close();
      } catch (...) {
        try {
          out.close();
        } catch (...) {
        }
        sftp_unlink(sftp->raw(), remote.c_str());
        throw;
      }
      return json_response(200, Json{{"success", true}, {"path", remote}});
    } catch (const ApiError& error) {
      return json_response(error.status(), failure(error.what()));
    } catch (const std::exception& error) {
      return json_response(500, failure(error.what()));
    }
  });

  router.add_json("POST", "/sftp/upload-path", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest& request) {
                    const std::string id = transfer_id_of(body);
                    const fs::path local = required_text_field(body, "localPath");
                    return run_transfer(id, [&](Progress& progress) {
                      if (!local.is_absolute()) throw bad_request("localPath must be an absolute path");
                      progress.total(local_size(local));
                      auto sftp = sftp_for(context, body);
                      const std::string dir = text_field(body, "remoteDir", ".");
                      upload_local_tree(*sftp, local, sftp->real_path(dir.empty() ? "." : dir), progress,
                                        cancel_check(request));
                    });
                  });

  router.add_json("POST", "/sftp/download-to-path", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest& request) {
                    const std::string id = transfer_id_of(body);
                    const fs::path local = required_text_field(body, "localPath");
                    const std::string remote = required_text_field(body, "remotePath");
                    return run_transfer(id, [&](Progress& progress) {
                      if (!local.is_absolute()) throw bad_request("localPath must be an absolute path");
                      auto sftp = sftp_for(context, body);
                      const Sftp::Entry entry = resolve(*sftp, remote);
                      progress.total(entry.is_dir ? remote_size(*sftp, entry.path) : entry.size);
                      // Written beside the target and renamed into place once whole.
                      const fs::path part = local.string() + ".zorva-part";
                      std::ofstream out(part, std::ios::binary | std::ios::trunc);
                      if (!out) throw ApiError(403, "Cannot write " + part.string());
                      try {
                        send_remote(
                            *sftp, entry,
                            [&](const char* d, std::size_t n) {
                              out.write(d, static_cast<std::streamsize>(n));
                              if (!out)
                                throw ApiError(507, "Writing " + local.string() + " failed (is the disk full?)");
                            },
                            &progress, cancel_check(request));
                        out.close();
                        if (!out) throw ApiError(507, "Writing " + local.string() + " failed (is the disk full?)");
                        fs::rename(part, local);
                      } catch (...) {
                        out.close();
                        std::error_code ignored;
                        fs::remove(part, ignored);
                        throw;
                      }
                    });
                  });

  router.add_json("GET", "/sftp/transfer-progress", BodyRule::Ignored,
                  [](const Json&, const PathParams&, const HttpRequest& request) {
                    auto it = request.query.find("id");
                    if (it == request.query.end() || it->second.empty())
                      throw bad_request("Query parameter 'id' is required");
                    return JsonReply(200, ssh::pool()->transfers().progress(it->second));
                  });

  router.add("GET", "/sftp/download", [&context](const HttpRequest& request, const PathParams&) {
    try {
      Json fields = Json::object();
      for (const char* key : {"connectionId", "path"})
        if (auto it = request.query.find(key); it != request.query.end()) fields[key] = it->second;
      const std::string path = required_text_field(fields, "path");
      auto lease = std::make_shared<ssh::SftpLease>(sftp_for(context, fields));
      const Sftp::Entry entry = resolve(**lease, path);
      HttpResponse response;
      response.content_type = entry.is_dir ? "application/zip" : "application/octet-stream";
      response.headers.emplace_back("Content-Disposition",
                                    content_disposition(entry.is_dir ? entry.name + ".zip" : entry.name));
      response.stream = [lease, entry, gone = request.client_gone](const BodyWriter& write) {
        send_remote(
            **lease, entry,
            [&](const char* d, std::size_t n) {
              if (!write(d, n)) throw_cancelled();
            },
            nullptr, [gone] { return gone && gone(); });
      };
      return response;
    } catch (const ApiError& error) {
      return json_response(error.status(), failure(error.what()));
    } catch (const std::exception& error) {
      return json_response(500, failure(error.what()));
    }
  });
}

}  // namespace zorva::ssh_calls
