#pragma once
// Bulk copies over SFTP with many requests in flight. The browser's own session (libssh) waits for the
// reply of every request before it sends the next one, which leaves a transfer waiting on the round trip
// most of the time; a stream is a second SFTP channel on the same connection that this file speaks itself
// (version 3, as OpenSSH serves it), keeping a few megabytes of reads or writes outstanding.
//
// `ReplacingUpload` builds on it: the bytes go to a new temporary sibling that replaces the target only
// once it is whole, so a failed or cancelled upload leaves the file that was there as it was.
#include "ssh/sftp.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorva::ssh {

// Bytes the server has confirmed (written) or delivered (read).
using ByteCounter = std::function<void(std::size_t)>;
using CancelCheck = std::function<bool()>;
using ChunkSink = std::function<void(const char*, std::size_t)>;

using BlockSink = std::function<void(std::uint64_t offset, const char*, std::size_t)>;

// A transfer stopped by the user or the client: status 499.
[[noreturn]] void throw_transfer_cancelled();

// Hands out the pieces of a file, in file order, to the readers that share its download.
class PieceQueue {
 public:
  PieceQueue(std::uint64_t size, std::uint64_t piece) : size_(size), piece_(piece) {}
  // The next piece [begin, end); false once every piece was handed out.
  bool next(std::uint64_t& begin, std::uint64_t& end) {
    begin = next_.fetch_add(piece_);
    if (begin >= size_) return false;
    end = std::min(size_, begin + piece_);
    return true;
  }
  // Whether every piece was handed out.
  bool done() const { return next_.load() >= size_; }

 private:
  const std::uint64_t size_, piece_;
  std::atomic<std::uint64_t> next_{0};
};

// What a download checks to know the remote file stayed the same file while it was read.
struct RemoteStamp {
  std::uint64_t size = 0;
  std::uint32_t mtime = 0;
};

class SftpStream {
 public:
  explicit SftpStream(Sftp& sftp);
  ~SftpStream();
  SftpStream(const SftpStream&) = delete;
  SftpStream& operator=(const SftpStream&) = delete;

  // Creates `path` for writing; nothing may exist under that name (a link included).
  void create_exclusive(const std::string& path, std::uint32_t mode);
  // Queues `size` bytes after those written before; returns once they are sent, counting what the server
  // confirmed meanwhile.
  void write(const char* data, std::size_t size, const ByteCounter& confirmed);
  // Waits for every outstanding write and closes the file; throws when any of them failed.
  void finish_write(const ByteCounter& confirmed);

  // Reads a whole file into `sink`, in order; `cancelled` is asked between blocks and while the server is
  // silent. With `expected`, the file must keep that size and modification time to the end: its last block
  // reaches `sink` only after that was checked, and a change throws (409) instead, so a copy that streams to a
  // client never ends as if whole.
  void read_file(const std::string& path, const ChunkSink& sink, const CancelCheck& cancelled,
                 const RemoteStamp* expected = nullptr);
  // Reads the pieces `queue` hands out of the file at `path` (`stamp.size` bytes long) until none is left,
  // each block into `sink` at its offset as it arrives (in any order). Other streams on other connections
  // may share the queue. Throws when the file ends early or, read to the end, no longer has `stamp`'s size
  // and modification time.
  void read_pieces(const std::string& path, PieceQueue& queue, const RemoteStamp& stamp, const BlockSink& sink,
                   const CancelCheck& cancelled);

  // Renames `from` over `to`, replacing it in one step (OpenSSH's posix-rename). False when the server
  // does not offer it.
  bool posix_rename(const std::string& from, const std::string& to);

  // Whether the stream can still be used (it is dropped after a failure).
  bool usable() const { return channel_ != nullptr && !broken_; }

 private:
  struct Reply {
    std::uint8_t type = 0;
    std::uint32_t id = 0;
    std::string body;  // after the id
  };
  std::uint32_t next_id() { return ++last_id_; }
  void send(std::uint8_t type, std::uint32_t id, const std::string& payload, const char* data = nullptr,
            std::size_t data_size = 0);
  Reply receive();
  void read_exact(char* out, std::size_t size);
  void read_into(std::string& out, std::size_t size);
  std::string open(const std::string& path, std::uint32_t flags, std::uint32_t mode, const std::string& what);
  void close_handle(const std::string& handle);
  [[noreturn]] void fail_status(const Reply& reply, const std::string& what, const std::string& path);
  [[noreturn]] void fail_link(const std::string& what, const std::string& path);
  void await_write(const ByteCounter& confirmed);
  // The size and modification time of an open file; none when the server leaves either out.
  std::optional<RemoteStamp> fstat(const std::string& handle, const std::string& path);

  Sftp& sftp_;
  ssh_channel channel_ = nullptr;
  bool broken_ = false;
  std::uint32_t last_id_ = 0;
  std::unique_ptr<char[]> in_;  // bytes read from the channel; those from in_at_ to in_length_ not yet taken
  std::size_t in_at_ = 0, in_length_ = 0;
  std::vector<std::string> extensions_;
  // Asked while a read waits for the server: true stops the wait.
  const CancelCheck* interrupt_ = nullptr;
  // The file being written.
  std::string path_;
  std::string handle_;
  std::uint64_t offset_ = 0;
  std::deque<std::pair<std::uint32_t, std::size_t>> pending_;  // id, bytes
};

// An upload that replaces `path` only when it is whole. A folder under that name is refused; a file or a
// link there is replaced by the upload (a link's target is never written), keeping a file's mode.
class ReplacingUpload {
 public:
  ReplacingUpload(Sftp& sftp, const std::string& path);
  // On any way out without commit(): removes only the temporary file (over a fresh connection when the
  // link was lost).
  ~ReplacingUpload();
  ReplacingUpload(const ReplacingUpload&) = delete;
  ReplacingUpload& operator=(const ReplacingUpload&) = delete;

  void write(const char* data, std::size_t size, const ByteCounter& confirmed) { stream_.write(data, size, confirmed); }
  // Waits for the last writes, then puts the file in its place.
  void commit(const ByteCounter& confirmed);
  const std::string& temp_path() const { return temp_; }

 private:
  Sftp& sftp_;
  SftpStream stream_;
  std::string path_;
  std::string temp_;
  std::uint32_t mode_ = 0644;
  bool committed_ = false;
};

// Removes `path` on the connection's host, over a fresh connection when `sftp`'s link is gone. Never throws.
void remove_quietly(Sftp& sftp, const std::string& path);

}  // namespace zorva::ssh
