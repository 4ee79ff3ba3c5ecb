// The copies a file transfer runs: a local file or folder up to the remote host, and a remote file or
// folder (as a ZIP) down to a sink, each block counted in the transfer's progress.
#include "api/ssh_parts.h"
#include "common/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <vector>

namespace zorva::ssh_calls {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor on the way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// `follow`: the path the user named may be a link to a file; files found inside a chosen folder never are.
void upload_local_file(Sftp& sftp, const fs::path& local, const std::string& remote, Progress& progress,
                       const Cancelled& cancelled, bool follow) {
  Fd in{::open(local.c_str(), O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW))};
  if (in.fd < 0) {
    if (errno == ELOOP) return;  // became a link since the folder was read
    throw ApiError(404, "Cannot read the local file " + local.string() + ": " + std::strerror(errno));
  }
  progress.file(local.filename().string());
  if (cancelled()) throw_cancelled();
  ssh::ReplacingUpload upload(sftp, remote);
  const auto confirmed = [&progress](std::size_t n) { progress.add(n); };
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ApiError(500, "Reading the local file " + local.string() + " failed: " + std::strerror(errno));
    if (n == 0) break;
    if (cancelled()) throw_cancelled();
    upload.write(buffer.data(), static_cast<std::size_t>(n), confirmed);
  }
  if (cancelled()) throw_cancelled();
  upload.commit(confirmed);
}

void upload_tree(Sftp& sftp, const fs::path& local, const std::string& remote_dir, Progress& progress,
                 const Cancelled& cancelled, bool top) {
  std::error_code ec;
  const std::string name = ssh::safe_base_name(local.filename().string());
  const std::string remote = ssh::child_path(remote_dir, name);
  const auto link_status = fs::symlink_status(local, ec);
  if (ec) throw ApiError(404, "The local path does not exist: " + local.string());
  // Inside a chosen folder, links are left out like the folder download leaves them out: nothing outside
  // the folder is read and no loop is possible.
  if (!top && fs::is_symlink(link_status)) return;
  if (fs::is_directory(link_status)) {
    sftp_mkdir(sftp.raw(), remote.c_str(), 0755);  // may exist already
    if (!sftp.lstat(remote).is_dir) throw ApiError(409, remote + " exists and is not a folder");
    std::vector<fs::directory_entry> children;
    for (const auto& entry : fs::directory_iterator(local, ec)) children.push_back(entry);
    if (ec) throw ApiError(403, "Cannot read the local folder " + local.string() + ": " + ec.message());
    for (const auto& child : children) {
      if (cancelled()) throw_cancelled();
      upload_tree(sftp, child.path(), remote, progress, cancelled, false);
    }
    return;
  }
  if (!fs::is_regular_file(fs::status(local, ec))) return;  // sockets, devices, dangling links
  upload_local_file(sftp, local, remote, progress, cancelled, top);
}

}  // namespace

std::uint64_t local_size(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec) return 0;
  if (fs::is_regular_file(fs::status(path, ec))) return fs::file_size(path, ec);
  if (!fs::is_directory(status)) return 0;  // links to folders are not followed
  std::uint64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_symlink(ec) && it->is_regular_file(ec)) total += it->file_size(ec);
  return total;
}

void upload_local_tree(Sftp& sftp, const fs::path& local, const std::string& remote_dir, Progress& progress,
                       const Cancelled& cancelled) {
  upload_tree(sftp, local, remote_dir, progress, cancelled, true);
}

namespace {

// A file as it was listed: one that changes while it is read (another size or modification time) fails the
// copy before its last bytes reach the sink, so what the sink's reader gets never looks whole.
void copy_remote_file(ssh::SftpStream& stream, const Sftp::Entry& entry, const Sink& sink, Progress* progress,
                      const Cancelled& cancelled) {
  const ssh::RemoteStamp stamp{entry.size, entry.mtime};
  stream.read_file(
      entry.path,
      [&](const char* d, std::size_t n) {
        sink(d, n);
        if (progress) progress->add(n);
      },
      cancelled, &stamp);
}

}  // namespace

std::uint64_t remote_size(Sftp& sftp, const std::string& path) {
  std::uint64_t total = 0;
  for (const auto& entry : sftp.read_dir(path)) {
    if (entry.is_link) continue;
    total += entry.is_dir ? remote_size(sftp, entry.path) : entry.size;
  }
  return total;
}

namespace {

// A folder as a ZIP: links are left out, so nothing outside the folder is read and no loop is possible;
// each name goes in escaped (zip_name_part), so nothing is unpacked outside the folder either.
void zip_remote_tree(Sftp& sftp, ssh::SftpStream& stream, ZipWriter& zip, const std::string& path,
                     const std::string& prefix, Progress* progress, const Cancelled& cancelled) {
  for (const auto& entry : sftp.read_dir(path)) {
    if (cancelled()) throw_cancelled();
    if (entry.is_link) continue;
    const std::string name = prefix + ssh::zip_name_part(entry.name);
    if (entry.is_dir) {
      zip.add_dir(name + "/", entry.mtime);
      zip_remote_tree(sftp, stream, zip, entry.path, name + "/", progress, cancelled);
    } else {
      if (progress) progress->file(entry.name);
      zip.begin_file(name, entry.mtime, entry.size);
      copy_remote_file(
          stream, entry, [&](const char* d, std::size_t n) { zip.write(d, n); }, progress, cancelled);
      zip.end_file();
    }
  }
}

}  // namespace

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
  ssh::SftpStream stream(sftp);
  if (entry.is_dir) {
    ZipWriter zip(sink);
    zip_remote_tree(sftp, stream, zip, entry.path, ssh::zip_name_part(entry.name) + "/", progress, cancelled);
    zip.finish();
  } else {
    if (progress) progress->file(entry.name);
    copy_remote_file(stream, entry, sink, progress, cancelled);
  }
}

}  // namespace zorva::ssh_calls
