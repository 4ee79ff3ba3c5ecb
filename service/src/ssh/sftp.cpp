#include "ssh/sftp.h"

#include "ssh/sftp_stream.h"
#include "store/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <regex>

namespace zorva::ssh {

namespace {

std::string iso_time(std::uint32_t seconds) {
  std::time_t t = seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string octal(std::uint32_t permissions) {
  char text[8];
  std::snprintf(text, sizeof text, "%o", permissions & 07777);
  std::string out = text;
  while (out.size() < 3) out = "0" + out;
  return out;
}

struct AttrHolder {
  sftp_attributes attr = nullptr;
  explicit AttrHolder(sftp_attributes a) : attr(a) {}
  ~AttrHolder() {
    if (attr) sftp_attributes_free(attr);
  }
};

}  // namespace

Sftp::Sftp(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {
  sftp_ = sftp_new(connection_->session());
  if (!sftp_) throw ApiError(502, "Could not open an SFTP channel on " + connection_->target().address());
  if (sftp_init(sftp_) != SSH_OK) {
    const std::string error = ssh_get_error(connection_->session());
    sftp_free(sftp_);
    sftp_ = nullptr;
    throw ApiError(502, "The SSH host does not offer SFTP: " + error);
  }
}

Sftp::~Sftp() {
  if (sftp_) sftp_free(sftp_);
}

bool Sftp::still_usable() {
  if (!alive() || !sftp_ || !sftp_->channel) return false;
  // The socket first: a server that went away left the end of the stream (or an error) to read, maybe behind
  // packets that came before it (a window adjustment, a close), which the library takes in first.
  const socket_t fd = ssh_get_fd(session());
  if (fd == SSH_INVALID_SOCKET) return false;
  for (int round = 0; round < 16; ++round) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    if (!(p.revents & (POLLIN | POLLHUP))) break;
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    if (n < 0) break;
    if (ssh_channel_poll(sftp_->channel, 0) == SSH_ERROR || !alive()) return false;
  }
  return alive() && ssh_channel_is_open(sftp_->channel) && !ssh_channel_is_eof(sftp_->channel);
}

void Sftp::fail(const std::string& what, const std::string& path) {
  fail_with(sftp_get_error(sftp_), what, path, ssh_get_error(connection_->session()));
}

void Sftp::fail_with(int code, const std::string& what, const std::string& path, std::string detail) {
  if (!connection_->alive()) throw ApiError(502, what + " failed: the SSH connection was lost");
  switch (code) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
      throw ApiError(404, what + " failed: no such file or folder: " + path);
    case SSH_FX_PERMISSION_DENIED:
      throw ApiError(403, what + " failed: permission denied: " + path);
    case SSH_FX_FILE_ALREADY_EXISTS:
      throw ApiError(409, what + " failed: " + path + " already exists");
    case SSH_FX_WRITE_PROTECT:
      throw ApiError(403, what + " failed: the file system is read-only: " + path);
    case SSH_FX_NO_MEDIA:
      throw ApiError(500, what + " failed: no media: " + path);
    default:
      if (detail.empty()) detail = "SFTP error " + std::to_string(code);
      throw ApiError(500, what + " failed on " + path + ": " + detail);
  }
}

std::string Sftp::real_path(const std::string& path) {
  const std::string asked = path.empty() ? "." : path;
  char* real = sftp_canonicalize_path(sftp_, asked.c_str());
  if (!real) fail("Opening the folder", asked);
  std::string out = real;
  ssh_string_free_char(real);
  return out;
}

Sftp::Entry Sftp::lstat(const std::string& path) {
  AttrHolder attr(sftp_lstat(sftp_, path.c_str()));
  if (!attr.attr) fail("Reading", path);
  Entry entry;
  entry.path = path;
  entry.name = path.substr(path.find_last_of('/') + 1);
  entry.is_dir = attr.attr->type == SSH_FILEXFER_TYPE_DIRECTORY;
  entry.is_link = attr.attr->type == SSH_FILEXFER_TYPE_SYMLINK;
  entry.size = attr.attr->size;
  entry.mtime = attr.attr->mtime;
  return entry;
}

std::vector<Sftp::Entry> Sftp::read_dir(const std::string& path) {
  sftp_dir dir = sftp_opendir(sftp_, path.c_str());
  if (!dir) fail("Listing", path);
  std::vector<Entry> entries;
  while (sftp_attributes attr = sftp_readdir(sftp_, dir)) {
    AttrHolder holder(attr);
    const std::string name = attr->name ? attr->name : "";
    if (name.empty() || name == "." || name == "..") continue;
    Entry entry;
    entry.name = name;
    entry.path = child_path(path, name);
    entry.is_dir = attr->type == SSH_FILEXFER_TYPE_DIRECTORY;
    entry.is_link = attr->type == SSH_FILEXFER_TYPE_SYMLINK;
    entry.size = attr->size;
    entry.mtime = attr->mtime;
    entries.push_back(entry);
  }
  const bool complete = sftp_dir_eof(dir);
  sftp_closedir(dir);
  if (!complete) fail("Listing", path);
  return entries;
}

Json Sftp::list(const std::string& path) {
  const std::string current = real_path(path);
  sftp_dir dir = sftp_opendir(sftp_, current.c_str());
  if (!dir) fail("Listing", current);
  struct Row {
    Json json;
    bool is_dir;
    std::string name;
  };
  std::vector<Row> rows;
  while (sftp_attributes attr = sftp_readdir(sftp_, dir)) {
    AttrHolder holder(attr);
    const std::string name = attr->name ? attr->name : "";
    if (name.empty() || name == "." || name == "..") continue;
    const std::string full = child_path(current, name);
    bool is_dir = attr->type == SSH_FILEXFER_TYPE_DIRECTORY;
    const bool is_link = attr->type == SSH_FILEXFER_TYPE_SYMLINK;
    if (is_link) {  // a link to a folder opens like a folder
      AttrHolder target(sftp_stat(sftp_, full.c_str()));
      is_dir = target.attr && target.attr->type == SSH_FILEXFER_TYPE_DIRECTORY;
    }
    Json row = Json::object();
    row["name"] = name;
    row["path"] = full;
    row["isDir"] = is_dir;
    row["size"] = attr->size;
    row["permissions"] = mode_text(attr->permissions, is_dir && !is_link, is_link);
    row["octalPerm"] = octal(attr->permissions);
    row["modTime"] = iso_time(attr->mtime);
    row["isLink"] = is_link;
    rows.push_back(Row{std::move(row), is_dir, name});
  }
  const bool complete = sftp_dir_eof(dir);
  sftp_closedir(dir);
  if (!complete) fail("Listing", current);
  // Folders first, then files, each by name.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;
  });
  Json files = Json::array();
  for (auto& row : rows) files.push_back(std::move(row.json));
  return Json{{"success", true}, {"currentPath", current}, {"files", std::move(files)}};
}

RemoteFile::RemoteFile(Sftp& sftp, const std::string& path, int flags, mode_t mode) : sftp_(sftp), path_(path) {
  file_ = sftp_open(sftp.raw(), path.c_str(), flags, mode);
  if (!file_) sftp.fail((flags & (O_WRONLY | O_RDWR)) ? "Writing" : "Reading", path);
}

RemoteFile::~RemoteFile() {
  if (file_) sftp_close(file_);
}

std::size_t RemoteFile::read(char* buffer, std::size_t size) {
  const ssize_t n = sftp_read(file_, buffer, size);
  if (n < 0) sftp_.fail("Reading", path_);
  return static_cast<std::size_t>(n);
}

void RemoteFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t piece = std::min<std::size_t>(size, 32 * 1024);
    const ssize_t n = sftp_write(file_, data, piece);
    if (n <= 0) sftp_.fail("Writing", path_);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void RemoteFile::close() {
  if (!file_) return;
  const int rc = sftp_close(file_);
  file_ = nullptr;
  if (rc != SSH_OK) sftp_.fail("Writing", path_);
}

std::string Sftp::read_text(const std::string& path) {
  AttrHolder attr(sftp_stat(sftp_, path.c_str()));
  if (!attr.attr) fail("Reading", path);
  if (attr.attr->type == SSH_FILEXFER_TYPE_DIRECTORY) throw bad_request(path + " is a folder, not a file");
  if (attr.attr->size > kEditorMaxBytes)
    throw ApiError(413, "The file is larger than " + std::to_string(kEditorMaxBytes / (1024 * 1024)) +
                            " MB and cannot be opened in the editor; download it instead");
  RemoteFile file(*this, path, O_RDONLY, 0);
  std::string content;
  char buffer[32 * 1024];
  while (std::size_t n = file.read(buffer, sizeof buffer)) {
    content.append(buffer, n);
    if (content.size() > kEditorMaxBytes)
      throw ApiError(413, "The file is larger than " + std::to_string(kEditorMaxBytes / (1024 * 1024)) +
                              " MB and cannot be opened in the editor; download it instead");
  }
  if (!valid_utf8(content))
    throw ApiError(415, "The file is not UTF-8 text (it may be binary) and cannot be opened in the editor");
  return content;
}

void Sftp::write_text(const std::string& path, const std::string& content) {
  // The file itself, also when the path is a link to it.
  std::string target = path;
  mode_t mode = 0644;
  bool exists = false;
  {
    AttrHolder link(sftp_lstat(sftp_, path.c_str()));
    if (link.attr) {
      exists = true;
      if (link.attr->type == SSH_FILEXFER_TYPE_SYMLINK) {
        char* real = sftp_canonicalize_path(sftp_, path.c_str());
        if (!real) fail("Saving", path);
        target = real;
        ssh_string_free_char(real);
      }
      AttrHolder attr(sftp_stat(sftp_, target.c_str()));
      if (!attr.attr) fail("Saving", path);
      if (attr.attr->type == SSH_FILEXFER_TYPE_DIRECTORY) throw bad_request(path + " is a folder, not a file");
      mode = attr.attr->permissions & 07777;
    }
  }
  if (!exists) {
    RemoteFile file(*this, target, O_WRONLY | O_CREAT | O_EXCL, 0644);
    try {
      file.write(content.data(), content.size());
      file.close();
    } catch (...) {  // the file is this save's own (created exclusively): no half of it stays
      remove_quietly(*this, target);
      throw;
    }
    return;
  }
  // A file the user may not write stays as it is (the folder might still allow a rename over it).
  { RemoteFile probe(*this, target, O_WRONLY, 0); }
  const std::string dir = target.substr(0, target.find_last_of('/') + 1);
  const std::string name = target.substr(target.find_last_of('/') + 1);
  const std::string temp = dir + "." + name + "." + random_id("zorva-save-", 8);
  const std::string old_copy = dir + "." + name + "." + random_id("zorva-old-", 8);
  try {
    RemoteFile file(*this, temp, O_WRONLY | O_CREAT | O_EXCL, mode);
    file.write(content.data(), content.size());
    file.close();
    if (sftp_chmod(sftp_, temp.c_str(), mode) != SSH_OK) fail("Saving", path);
  } catch (...) {
    remove_quietly(*this, temp);
    throw;
  }
  // In one step where the server offers it.
  try {
    SftpStream stream(*this);
    if (stream.posix_rename(temp, target)) return;
  } catch (...) {
    sftp_unlink(sftp_, temp.c_str());
    throw;
  }
  // SFTP version 3 renames never replace a file: move the old one aside, put the new one in its place,
  // then drop the old one. At every moment one whole version of the file exists.
  if (sftp_rename(sftp_, target.c_str(), old_copy.c_str()) != SSH_OK) {
    sftp_unlink(sftp_, temp.c_str());
    fail("Saving", path);
  }
  if (sftp_rename(sftp_, temp.c_str(), target.c_str()) != SSH_OK) {
    sftp_rename(sftp_, old_copy.c_str(), target.c_str());
    sftp_unlink(sftp_, temp.c_str());
    fail("Saving", path);
  }
  sftp_unlink(sftp_, old_copy.c_str());
}

void Sftp::make_dir(const std::string& path) {
  if (sftp_mkdir(sftp_, path.c_str(), 0755) != SSH_OK) {
    AttrHolder attr(sftp_lstat(sftp_, path.c_str()));
    if (attr.attr) throw ApiError(409, "A file or folder named " + path + " already exists");
    fail("Creating the folder", path);
  }
}

void Sftp::rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) throw bad_request("Fields 'oldPath' and 'newPath' are required");
  if (from == to) return;
  {
    AttrHolder source(sftp_lstat(sftp_, from.c_str()));
    if (!source.attr) fail("Renaming", from);
  }
  {
    AttrHolder existing(sftp_lstat(sftp_, to.c_str()));
    if (existing.attr) throw ApiError(409, "Cannot rename: " + to + " already exists (nothing was overwritten)");
  }
  if (sftp_rename(sftp_, from.c_str(), to.c_str()) != SSH_OK) fail("Renaming", from);
}

void Sftp::remove(const std::string& path, bool is_dir) {
  if (path.empty()) throw bad_request("Field 'path' is required");
  const Entry entry = lstat(path);
  if (entry.is_link || !entry.is_dir) {  // a link goes itself, never what it points to
    if (sftp_unlink(sftp_, path.c_str()) != SSH_OK) fail("Deleting", path);
    return;
  }
  if (real_path(path) == "/") throw bad_request("The root folder cannot be deleted");
  if (is_dir) {
    for (const auto& child : read_dir(path)) remove(child.path, child.is_dir && !child.is_link);
  }
  if (sftp_rmdir(sftp_, path.c_str()) != SSH_OK) fail("Deleting", path);
}

void Sftp::chmod(const std::string& path, const std::string& mode) {
  static const std::regex pattern("^[0-7]{3,4}$");
  if (!std::regex_match(mode, pattern))
    throw bad_request("Permissions must be 3 or 4 octal digits, like 755 or 0644 (got \"" + mode + "\")");
  if (path.empty()) throw bad_request("Field 'path' is required");
  if (sftp_chmod(sftp_, path.c_str(), static_cast<mode_t>(std::stoul(mode, nullptr, 8))) != SSH_OK)
    fail("Changing permissions", path);
}

}  // namespace zorva::ssh
