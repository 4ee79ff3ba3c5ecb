#pragma once
// The SSH calls' shared pieces (api/ only): the saved profile a call names, an SFTP session for it, and
// the copies between the local disk, the remote host and a sink that a transfer runs, with its progress.
// A copy checks `cancelled` between blocks, and leaves no half-written file behind when it stops.
#include "api/routes.h"
#include "ssh/sftp.h"
#include "ssh/sftp_stream.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zorva::ssh_calls {

using ssh::Sftp;

// The saved connection named by `id`; a bad request without an id, not found for an unknown one.
Json saved_profile(ServiceContext& context, const std::string& id);
// An SFTP session on the connection named by the body's `connectionId`.
ssh::SftpLease sftp_for(ServiceContext& context, const Json& body);

using Cancelled = std::function<bool()>;
// A transfer stopped by the client: status 499.
[[noreturn]] inline void throw_cancelled() { ssh::throw_transfer_cancelled(); }

// Progress of a registered transfer, written under the registry's lock, the one its poll reads under.
class Progress {
 public:
  Progress(std::shared_ptr<ssh::TransferState> state, ssh::Transfers& transfers)
      : state_(std::move(state)), transfers_(transfers) {}
  void total(std::uint64_t bytes) {
    transfers_.update(*state_, [bytes](ssh::TransferState& s) { s.total = bytes; });
  }
  void file(const std::string& name) {
    transfers_.update(*state_, [&name](ssh::TransferState& s) { s.current_file = name; });
  }
  void add(std::uint64_t bytes) {
    transfers_.update(*state_, [bytes](ssh::TransferState& s) { s.transferred += bytes; });
  }

 private:
  std::shared_ptr<ssh::TransferState> state_;
  ssh::Transfers& transfers_;
};

// Every file below `local` (links to folders are not followed), in bytes.
std::uint64_t local_size(const std::filesystem::path& path);
// Uploads a file or a folder (as it is, links left out) into `remote_dir`.
void upload_local_tree(Sftp& sftp, const std::filesystem::path& local, const std::string& remote_dir,
                       Progress& progress, const Cancelled& cancelled);

using Sink = std::function<void(const char*, std::size_t)>;

// Every file below a remote folder, in bytes.
std::uint64_t remote_size(Sftp& sftp, const std::string& path);
// The remote path followed to what it names (a link given by the user is followed once).
Sftp::Entry resolve(Sftp& sftp, const std::string& path);
// A file's bytes, or a folder as a ZIP, into the sink.
void send_remote(Sftp& sftp, const Sftp::Entry& entry, const Sink& sink, Progress* progress,
                 const Cancelled& cancelled);

// A remote file, or a folder as a ZIP, into the open, empty local file `fd` (named `local` in errors). A large
// file is read over several connections with `sftp`'s login at once, each block written at its offset;
// `progress` counts the bytes as they arrive.
void download_to_fd(Sftp& sftp, const Sftp::Entry& entry, int fd, const std::filesystem::path& local,
                    Progress& progress, const Cancelled& cancelled);

// The upload, download and transfer calls (sftp_transfers.cpp).
void register_sftp_transfer_routes(Router& router, ServiceContext& context);

}  // namespace zorva::ssh_calls
