#pragma once
// SFTP on an SSH connection: the operations of the file browser and the editor, a pool of open sessions
// per saved connection, and the progress of running transfers.
#include "common/json.h"
#include "ssh/ssh_client.h"

#include <libssh/sftp.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorva::ssh {

// Largest file the remote editor opens.
inline constexpr std::uint64_t kEditorMaxBytes = 5ull * 1024 * 1024;

class Sftp {
 public:
  explicit Sftp(std::unique_ptr<Connection> connection);
  ~Sftp();
  Sftp(const Sftp&) = delete;
  Sftp& operator=(const Sftp&) = delete;

  sftp_session raw() const { return sftp_; }
  ssh_session session() const { return connection_->session(); }
  const Target& target() const { return connection_->target(); }
  bool alive() const { return connection_->alive(); }
  // Whether an idle session can still carry a call. A session hears that its server went away (the server
  // process killed, the link closed) only when it next reads: this takes in, without waiting, whatever
  // arrived while it sat idle, the end of the connection included.
  bool still_usable();

  // Absolute form of `path` ("" and "." name the start folder).
  std::string real_path(const std::string& path);
  // `currentPath` and `files` of a folder.
  Json list(const std::string& path);
  std::string read_text(const std::string& path);
  // Replaces a file's contents: a temporary sibling is written and renamed over it, keeping its mode.
  void write_text(const std::string& path, const std::string& content);
  void make_dir(const std::string& path);
  void rename(const std::string& from, const std::string& to);
  void remove(const std::string& path, bool is_dir);
  void chmod(const std::string& path, const std::string& mode);

  struct Entry {
    std::string path;  // absolute
    std::string name;
    bool is_dir = false;
    bool is_link = false;
    std::uint64_t size = 0;
    std::uint32_t mtime = 0;
  };
  // lstat: throws when the path does not exist.
  Entry lstat(const std::string& path);
  // Entries of a folder without "." and ".." (links are reported as links, never followed).
  std::vector<Entry> read_dir(const std::string& path);

  // Throws an ApiError for the last SFTP failure on `path` (`what` names the operation).
  [[noreturn]] void fail(const std::string& what, const std::string& path);
  // The same for SFTP status `code` with the server's own `detail`.
  [[noreturn]] void fail_with(int code, const std::string& what, const std::string& path, std::string detail);

 private:
  std::unique_ptr<Connection> connection_;
  sftp_session sftp_ = nullptr;
};

// An open remote file, closed on destruction.
class RemoteFile {
 public:
  RemoteFile(Sftp& sftp, const std::string& path, int flags, mode_t mode);
  ~RemoteFile();
  RemoteFile(const RemoteFile&) = delete;
  RemoteFile& operator=(const RemoteFile&) = delete;
  // Reads up to `size` bytes; 0 at the end.
  std::size_t read(char* buffer, std::size_t size);
  void write(const char* data, std::size_t size);
  void close();

 private:
  Sftp& sftp_;
  std::string path_;
  sftp_file file_ = nullptr;
};

// Progress of one transfer, polled by the page while it runs.
struct TransferState {
  std::string status = "running";  // running, done, failed, cancelled
  std::uint64_t transferred = 0;
  std::uint64_t total = 0;
  std::string current_file;
  std::string error;
  bool cancel_requested = false;  // the user pressed Cancel: the copy stops at its next block
  std::chrono::steady_clock::time_point finished{};
};

class Transfers {
 public:
  // Registers an id before its work starts; an id already running is refused.
  std::shared_ptr<TransferState> start(const std::string& id);
  void finish(const std::string& id, const std::string& status, const std::string& error = "");
  // The reply of GET /sftp/transfer-progress.
  Json progress(const std::string& id);
  // Asks a running transfer to stop and waits (a few seconds at most) until it did; the status it ended
  // with ("cancelled", or "done" when it had finished already), "not_found" for an unknown id.
  std::string cancel(const std::string& id);
  // Whether Cancel was pressed for this transfer.
  bool cancel_requested(const TransferState& state);
  // Changes a transfer's progress under the lock its poll reads it under.
  template <typename Fn>
  void update(TransferState& state, Fn&& change) {
    std::lock_guard lock(mutex_);
    change(state);
  }

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::map<std::string, std::shared_ptr<TransferState>> transfers_;
};

class SftpPool;

// An SFTP session on loan; given back on destruction unless the connection died.
class SftpLease {
 public:
  SftpLease(SftpPool* pool, std::string key, std::unique_ptr<Sftp> sftp);
  ~SftpLease();
  SftpLease(SftpLease&&) = default;
  Sftp& operator*() const { return *sftp_; }
  Sftp* operator->() const { return sftp_.get(); }

 private:
  SftpPool* pool_;
  std::string key_;
  std::unique_ptr<Sftp> sftp_;
};

class SftpPool {
 public:
  explicit SftpPool(std::filesystem::path known_hosts_file);
  KnownHosts& known_hosts() { return known_hosts_; }
  Transfers& transfers() { return transfers_; }
  SftpLease acquire(const Json& profile);
  // A session with the same login as `target` (another one than those on loan).
  SftpLease acquire(const Target& target);
  void give_back(const std::string& key, std::unique_ptr<Sftp> sftp);

 private:
  struct Idle {
    std::unique_ptr<Sftp> sftp;
    std::chrono::steady_clock::time_point since;
  };
  KnownHosts known_hosts_;
  Transfers transfers_;
  std::mutex mutex_;
  std::map<std::string, std::vector<Idle>> idle_;
};

// The service's one pool (set at start-up; the tunnels and the terminal use its known-hosts store).
void set_pool(std::shared_ptr<SftpPool> pool);
std::shared_ptr<SftpPool> pool();

// Text of a mode: "drwxr-xr-x".
std::string mode_text(std::uint32_t permissions, bool is_dir, bool is_link);
// Whether `text` is valid UTF-8.
bool valid_utf8(const std::string& text);
// Child path of `name` in `dir`.
std::string child_path(const std::string& dir, const std::string& name);
// A file name reduced to its base name; "", "." and ".." are refused.
std::string safe_base_name(const std::string& name);
// A remote name as one part of a ZIP entry's name: '/' and '\\' (a folder separator to many unpackers)
// become %2F and %5C, so no name the server sends reaches outside its folder when the archive is unpacked.
std::string zip_name_part(const std::string& name);

}  // namespace zorva::ssh
