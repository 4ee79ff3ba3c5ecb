// The file browser's transfers: an upload in the request's body, an upload or download between a
// local path and the remote host run as a registered transfer whose progress a poll reads, and a
// download streamed to the client.
#include "api/ssh_parts.h"
#include "common/coded_error.h"
#include "jobs/spool.h"
#include "ssh/forms.h"
#include "store/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <regex>

namespace zorva::ssh_calls {
namespace {

namespace fs = std::filesystem;

std::string transfer_id_of(const Json& body) {
  std::string id = text_field(body, "transferId");
  static const std::regex pattern("^[A-Za-z0-9_-]{1,80}$");
  if (id.empty()) return random_id("tr_", 12);
  if (!std::regex_match(id, pattern)) throw bad_request("transferId may hold only letters, digits, '_' and '-'");
  return id;
}

// Runs a transfer registered under its id before the work starts; its end state follows the outcome. The
// work stops at its next block when the client goes away or Cancel is pressed for its id.
template <typename Fn>
Json run_transfer(const std::string& id, const HttpRequest& request, Fn&& work) {
  auto& transfers = ssh::pool()->transfers();
  auto state = transfers.start(id);
  Progress progress(state, transfers);
  const Cancelled cancelled = [gone = request.client_gone, state, &transfers] {
    return (gone && gone()) || transfers.cancel_requested(*state);
  };
  Json reply{{"success", true}, {"transferId", id}};
  try {
    work(progress, cancelled, reply);
  } catch (const ApiError& error) {
    transfers.finish(id, error.status() == 499 ? "cancelled" : "failed", error.what());
    throw;
  } catch (const std::exception& error) {
    transfers.finish(id, "failed", error.what());
    throw;
  }
  transfers.finish(id, "done");
  return reply;
}

// Creates the file a download is written to, beside its target, under a fresh name no one else can have
// planted a link or a file under.
int create_part_file(const fs::path& local, fs::path& part) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    part = local.parent_path() / ("." + local.filename().string() + "." + random_id("zorva-part-", 10));
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST)
      throw ApiError(403, "Cannot write in " + local.parent_path().string() + ": " + std::strerror(errno));
  }
  throw ApiError(500, "Cannot create a temporary file in " + local.parent_path().string());
}

// The uploaded form as the listener wrote it to disk, mapped read-only while the upload is read.
class MappedBody {
 public:
  explicit MappedBody(const HttpRequest& request) {
    if (!request.body_file) {
      text_ = request.body;
      return;
    }
    size_ = static_cast<std::size_t>(request.body_file_size);
    if (size_ == 0) return;
    const int fd = ::open(request.body_file->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ApiError(500, "The upload cannot be read back: " + std::string(std::strerror(errno)));
    void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) throw ApiError(500, "The upload cannot be read back: " + std::string(std::strerror(errno)));
    ::madvise(at, size_, MADV_SEQUENTIAL);
    map_ = at;
    text_ = std::string_view(static_cast<const char*>(at), size_);
  }
  ~MappedBody() {
    if (map_) ::munmap(map_, size_);
  }
  MappedBody(const MappedBody&) = delete;
  MappedBody& operator=(const MappedBody&) = delete;
  std::string_view text() const { return text_; }

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::string_view text_;
};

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
      const MappedBody body(request);
      const auto parts = ssh::parse_multipart(body.text());
      Json fields = Json::object();
      const ssh::FormPart* file = nullptr;
      for (const auto& part : parts) {
        if (part.name == "file")
          file = &part;
        else
          fields[part.name] = std::string(part.data);
      }
      if (!file) throw bad_request("The upload has no file");
      const std::string name = ssh::safe_base_name(file->filename);
      const std::string dir = text_field(fields, "remoteDir", ".");
      const std::string id = transfer_id_of(fields);
      Json reply = run_transfer(id, request, [&](Progress& progress, const Cancelled& cancelled, Json& out) {
        progress.total(file->data.size());
        progress.file(name);
        auto sftp = sftp_for(context, fields);
        const std::string remote = ssh::child_path(sftp->real_path(dir.empty() ? "." : dir), name);
        const auto confirmed = [&progress](std::size_t n) { progress.add(n); };
        ssh::ReplacingUpload upload(*sftp, remote);
        constexpr std::size_t kPiece = 256 * 1024;
        for (std::size_t at = 0; at < file->data.size(); at += kPiece) {
          if (cancelled()) throw_cancelled();
          upload.write(file->data.data() + at, std::min(kPiece, file->data.size() - at), confirmed);
        }
        if (cancelled()) throw_cancelled();
        upload.commit(confirmed);
        out["path"] = remote;
      });
      return json_response(200, reply);
    } catch (const ApiError& error) {
      return json_response(error.status(), failure_reply(error));
    } catch (const std::exception& error) {
      return json_response(500, failure(error.what()));
    }
  });

  router.add_json("POST", "/sftp/upload-path", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest& request) {
                    const std::string id = transfer_id_of(body);
                    const fs::path local = required_text_field(body, "localPath");
                    return JsonReply(
                        200, run_transfer(id, request, [&](Progress& progress, const Cancelled& cancelled, Json&) {
                          if (!local.is_absolute()) throw bad_request("localPath must be an absolute path");
                          progress.total(local_size(local));
                          auto sftp = sftp_for(context, body);
                          const std::string dir = text_field(body, "remoteDir", ".");
                          upload_local_tree(*sftp, local, sftp->real_path(dir.empty() ? "." : dir), progress,
                                            cancelled);
                        }));
                  });

  router.add_json("POST", "/sftp/download-to-path", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest& request) {
                    const std::string id = transfer_id_of(body);
                    const fs::path local = required_text_field(body, "localPath");
                    const std::string remote = required_text_field(body, "remotePath");
                    return JsonReply(
                        200, run_transfer(id, request, [&](Progress& progress, const Cancelled& cancelled, Json&) {
                          if (!local.is_absolute()) throw bad_request("localPath must be an absolute path");
                          auto sftp = sftp_for(context, body);
                          const Sftp::Entry entry = resolve(*sftp, remote);
                          progress.total(entry.is_dir ? remote_size(*sftp, entry.path) : entry.size);
                          // Written beside the target under a name made for it, and renamed into place once
                          // whole; the rename replaces whatever is under the target's name, a link included,
                          // and never writes through it.
                          struct stat existing {};
                          const bool replacing = ::stat(local.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
                          const mode_t mode = replacing ? (existing.st_mode & 07777) : 0644;
                          fs::path part;
                          const int fd = create_part_file(local, part);
                          bool open = true;
                          try {
                            download_to_fd(*sftp, entry, fd, local, progress, cancelled);
                            // A file that replaces another is on disk before it takes the name, so a crash can't
                            // leave the name empty; a new file is left to the system's own writeback.
                            const bool written = ::fchmod(fd, mode) == 0 && (!replacing || ::fsync(fd) == 0);
                            open = false;
                            if (::close(fd) != 0 || !written)
                              throw ApiError(507, "Writing " + local.string() + " failed (is the disk full?)");
                            if (::rename(part.c_str(), local.c_str()) != 0)
                              throw ApiError(403, "Cannot write " + local.string() + ": " + std::strerror(errno));
                          } catch (...) {
                            if (open) ::close(fd);
                            ::unlink(part.c_str());
                            throw;
                          }
                        }));
                  });

  router.add_json("POST", "/sftp/transfer-cancel", BodyRule::Required,
                  [](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string id = required_text_field(body, "transferId");
                    return JsonReply(200, Json{{"success", true}, {"status", ssh::pool()->transfers().cancel(id)}});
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
      return json_response(error.status(), failure_reply(error));
    } catch (const std::exception& error) {
      return json_response(500, failure(error.what()));
    }
  });
}

}  // namespace zorva::ssh_calls
