// The copies a file transfer runs: a local file or folder up to the remote host, and a remote file or
// folder (as a ZIP) down to a sink, each block counted in the transfer's progress.
#include "api/ssh_parts.h"
#include "ssh/zip_writer.h"

#include <fcntl.h>

#include <fstream>
#include <vector>

namespace zorva::ssh_calls {

namespace fs = std::filesystem;

namespace {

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

namespace {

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
  if (entry.is_dir) {
    ssh::ZipWriter zip(sink);
    zip_remote_tree(sftp, zip, entry.path, entry.name + "/", progress, cancelled);
    zip.finish();
  } else {
    if (progress) progress->file(entry.name);
    copy_remote_file(sftp, entry.path, sink, progress, cancelled);
  }
}

}  // namespace zorva::ssh_calls
