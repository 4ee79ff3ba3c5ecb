// SSH and SFTP calls: the connection test, the file browser's operations, transfers with progress, the
// download link and the terminal WebSocket. Each call names a saved connection by its id; the service
// takes the profile and its secrets from its own store.
#include "api/routes.h"
#include "ssh/forms.h"
#include "ssh/sftp.h"
#include "ssh/terminal.h"
#include "ssh/zip_writer.h"
#include "store/files.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace zorva {
namespace {

namespace fs = std::filesystem;
using ssh::Sftp;

Json saved_profile(ServiceContext& context, const std::string& id) {
  if (id.empty()) throw bad_request("Field 'connectionId' is required");
  auto profile = context.connections->find(id);
  if (!profile) throw not_found("Unknown connection id: " + id);
  return *profile;
}

ssh::SftpLease sftp_for(ServiceContext& context, const Json& body) {
  return ssh::pool()->acquire(saved_profile(context, text_field(body, "connectionId")));
}

using Cancelled = std::function<bool()>;

Cancelled cancel_check(const HttpRequest& request) {
  return [gone = request.client_gone] { return gone && gone(); };
}

[[noreturn]] void throw_cancelled() { throw ApiError(499, "The transfer was cancelled"); }

// Progress of a registered transfer, updated under the registry's view of it.
class Progress {
 public:
  Progress(std::shared_ptr<ssh::TransferState> state, std::mutex& mutex) : state_(std::move(state)), mutex_(mutex) {}
  void total(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    state_->total = bytes;
  }
  void file(const std::string& name) {
    std::lock_guard lock(mutex_);
    state_->current_file = name;
  }
  void add(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    state_->transferred += bytes;
  }

 private:
  std::shared_ptr<ssh::TransferState> state_;
  std::mutex& mutex_;
};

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

// ---- local → remote ----

void upload_local_file(Sftp& sftp, const fs::path& local, const std::string& remote, Progress& progress,
                       const Cancelled& cancelled) {
  std::ifstream in(local, std::ios::binary);
  if (!in) throw ApiError(404, "Cannot read the local file " + local.string());
  progress.file(local.filename().string());
  ssh::RemoteFile file(sftp, remote, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buffer(64 * 1024);
  try {
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto n = static_cast<std::size_t>(in.gcount());
      if (n == 0) break;
      if (cancelled()) throw_cancelled();
      file.write(buffer.data(), n);
      progress.add(n);
    }
    if (in.bad()) throw ApiError(500, "Reading the local file " + local.string() + " failed");
    file.close();
  } catch (...) {  // no half file left behind
    try {
      file.close();
    } catch (...) {
    }
    sftp_unlink(sftp.raw(), remote.c_str());
    throw;
  }
}

std::uint64_t local_size(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec) return 0;
  if (fs::is_regular_file(fs::status(path, ec))) return fs::file_size(path, ec);
  if (!fs::is_directory(status)) return 0;  // links to folders are not followed
  std::uint64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  return total;
}

void upload_local_tree(Sftp& sftp, const fs::path& local, const std::string& remote_dir, Progress& progress,
                       const Cancelled& cancelled) {
  std::error_code ec;
  const std::string name = ssh::safe_base_name(local.filename().string());
  const std::string remote = ssh::child_path(remote_dir, name);
  const auto link_status = fs::symlink_status(local, ec);
  if (ec) throw ApiError(404, "The local path does not exist: " + local.string());
  if (fs::is_directory(link_status)) {
    sftp_mkdir(sftp.raw(), remote.c_str(), 0755);  // may exist already
    if (!sftp.lstat(remote).is_dir) throw ApiError(409, remote + " exists and is not a folder");
    std::vector<fs::directory_entry> children;
    for (const auto& entry : fs::directory_iterator(local, ec)) children.push_back(entry);
    if (ec) throw ApiError(403, "Cannot read the local folder " + local.string() + ": " + ec.message());
    for (const auto& child : children) {
      if (cancelled()) throw_cancelled();
      const auto child_status = child.symlink_status(ec);
      if (fs::is_symlink(child_status) && fs::is_directory(child.status(ec))) continue;  // no loops through links
      upload_local_tree(sftp, child.path(), remote, progress, cancelled);
    }
    return;
  }
  if (!fs::is_regular_file(fs::status(local, ec))) return;  // sockets, devices, dangling links
  upload_local_file(sftp, local, remote, progress, cancelled);
}

// ---- remote → a sink ----

using Sink = std::function<void(const char*, std::size_t)>;

void copy_remote_file(Sftp& sftp, const std::string& path, const Sink& sink, Progress* progress,
                      const Cancelled& cancelled) {
  ssh::RemoteFile file(sftp, path, O_RDONLY, 0);
  std::vector<char> buffer(64 * 1024);
  while (std::size_t n = file.read(buffer.data(), buffer.size())) {
    if (cancelled()) throw_cancelled();
    sink(buffer.data(), n);
    if (progress) progress->add(n);
  }
}

std::uint64_t remote_size(Sftp& sftp, const std::string& path) {
  std::uint64_t total = 0;
  for (const auto& entry : sftp.read_dir(path)) {
    if (entry.is_link) continue;
    total += entry.is_dir ? remote_size(sftp, entry.path) : entry.size;
  }
  return total;
}

// A folder as a ZIP: links are left out, so nothing outside the folder is read and no loop is possible.
void zip_remote_tree(Sftp& sftp, ssh::ZipWriter& zip, const std::string& path, const std::string& prefix,
                     Progress* progress, const Cancelled& cancelled) {
  for (const auto& entry : sftp.read_dir(path)) {
    if (cancelled()) throw_cancelled();
    if (entry.is_link) continue;
    const std::string name = prefix + entry.name;
    if (entry.is_dir) {
      zip.add_dir(name + "/", entry.mtime);
      zip_remote_tree(sftp, zip, entry.path, name + "/", progress, cancelled);
    } else {
      if (progress) progress->file(entry.name);
      zip.begin_file(name, entry.mtime);
      copy_remote_file(
          sftp, entry.path, [&](const char* d, std::size_t n) { zip.write(d, n); }, progress, cancelled);
      zip.end_file();
    }
  }
}

// The remote path followed to what it names (a link given by the user is followed once).
Sftp::Entry resolve(Sftp& sftp, const std::string& path) {
  if (path.empty()) throw bad_request("Field 'path' is required");
  Sftp::Entry entry = sftp.lstat(path);
  if (entry.is_link) {
    const std::string real = sftp.real_path(path);
    Sftp::Entry target = sftp.lstat(real);
    target.name = entry.name;
    return target;
  }
  return entry;
}

void send_remote(Sftp& sftp, const Sftp::Entry& entry, const Sink& sink, Progress* progress,
                 const Cancelled& cancelled) {
  if (entry.is_dir) {
    ssh::ZipWriter zip(sink);
    zip_remote_tree(sftp, zip, entry.path, entry.name + "/", progress, cancelled);
    zip.finish();
  } else {
    if (progress) progress->file(entry.name);
    copy_remote_file(sftp, entry.path, sink, progress, cancelled);
  }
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

void register_ssh_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/ssh/test", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json profile = context.connections->fill_secrets(body);
        const ssh::Target target = ssh::target_of(profile);
        auto connection = ssh::Connection::open(target, ssh::pool()->known_hosts());
        return JsonReply(200, Json{{"success", true}, {"message", "SSH connection to " + target.address() + " OK"}});
      });

  router.add_json("POST", "/sftp/list", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    auto sftp = sftp_for(context, body);
                    return JsonReply(200, sftp->list(text_field(body, "path", ".")));
                  });
  router.add_json("POST", "/sftp/read", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    auto sftp = sftp_for(context, body);
                    return JsonReply(200, Json{{"success", true}, {"content", sftp->read_text(path)}});
                  });
  router.add_json("POST", "/sftp/write", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    const std::string content = text_field(body, "content");
                    auto sftp = sftp_for(context, body);
                    sftp->write_text(path, content);
                    return JsonReply(200, Json{{"success", true}});
                  });
  router.add_json("POST", "/sftp/mkdir", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    auto sftp = sftp_for(context, body);
                    sftp->make_dir(path);
                    return JsonReply(200, Json{{"success", true}});
                  });
  router.add_json(
      "POST", "/sftp/rename", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const std::string from = required_text_field(body, "oldPath"), to = required_text_field(body, "newPath");
        auto sftp = sftp_for(context, body);
        sftp->rename(from, to);
        return JsonReply(200, Json{{"success", true}});
      });
  router.add_json("POST", "/sftp/delete", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    auto sftp = sftp_for(context, body);
                    sftp->remove(path, bool_field(body, "isDir", false));
                    return JsonReply(200, Json{{"success", true}});
                  });
  router.add_json("POST", "/sftp/chmod", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    const std::string mode = text_field(body, "mode");
                    auto sftp = sftp_for(context, body);
                    sftp->chmod(path, mode);
                    return JsonReply(200, Json{{"success", true}});
                  });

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

  router.add_json("GET", "/ssh/terminal/ws", BodyRule::Ignored,
                  [](const Json&, const PathParams&, const HttpRequest&) -> JsonReply {
                    throw bad_request("This address takes a WebSocket connection");
                  });
  router.add_websocket("/ssh/terminal/ws", [&context](const HttpRequest& request) {
    auto number = [&](const char* key, int fallback, int high) {
      auto it = request.query.find(key);
      if (it == request.query.end()) return fallback;
      try {
        const int value = std::stoi(it->second);
        return value < 1 ? fallback : std::min(value, high);
      } catch (const std::exception&) {
        return fallback;
      }
    };
    auto it = request.query.find("connectionId");
    const Json profile = saved_profile(context, it == request.query.end() ? "" : it->second);
    return ssh::open_terminal(ssh::target_of(profile), ssh::pool()->known_hosts(), number("cols", 100, 2000),
                              number("rows", 30, 1000));
  });
}

}  // namespace zorva
