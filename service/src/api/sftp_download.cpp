// A download into a local file. A connection's bytes are decrypted, copied and written by one thread (a libssh
// session is not shared between threads), which holds a large file to what one core does beside everything
// else on the machine. A large file is therefore read by two connections with the same login at once: each
// takes the next piece of the file when it needs more, and writes every block at its own offset.
#include "api/ssh_parts.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace zorva::ssh_calls {

namespace fs = std::filesystem;

namespace {

// Files from this size on are read by several connections; a smaller one is over about when a second
// connection would have logged in.
constexpr std::uint64_t kSplitBytes = 8ull * 1024 * 1024;
// Connections that read one file.
constexpr int kReaders = 2;
// What a reader takes from the file at a time: large enough that the server reads on in order, small enough
// that the readers end together.
constexpr std::uint64_t kPiece = 1024 * 1024;

void write_all(int fd, const char* data, std::size_t size, const fs::path& local) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw ApiError(507, "Writing " + local.string() + " failed (is the disk full?): " + std::strerror(errno));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_at(int fd, std::uint64_t offset, const char* data, std::size_t size, const fs::path& local) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw ApiError(507, "Writing " + local.string() + " failed (is the disk full?): " + std::strerror(errno));
    data += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
}

// Thrown in a reader that stops because another one failed or was stopped: that one's error is reported.
struct StoppedByOther {};

// The first failure among the readers; it stops the others.
class FirstError {
 public:
  void record(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
    stop_ = true;
  }
  bool stopping() const { return stop_; }
  void rethrow() {
    std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
  std::atomic<bool> stop_{false};
};

void read_in_parallel(Sftp& sftp, const Sftp::Entry& entry, int fd, const fs::path& local, Progress& progress,
                      const Cancelled& cancelled) {
  ssh::PieceQueue queue(entry.size, kPiece);
  const ssh::RemoteStamp stamp{entry.size, entry.mtime};
  FirstError failure;
  std::atomic<std::uint64_t> received{0};
  const ssh::CancelCheck check = [&] {
    if (failure.stopping()) throw StoppedByOther{};
    return cancelled();
  };
  const ssh::BlockSink sink = [&](std::uint64_t offset, const char* data, std::size_t size) {
    write_at(fd, offset, data, size, local);
    received += size;
    progress.add(size);
  };
  auto read = [&](Sftp& on) {
    try {
      ssh::SftpStream stream(on);
      stream.read_pieces(entry.path, queue, stamp, sink, check);
    } catch (const StoppedByOther&) {
    } catch (...) {
      failure.record(std::current_exception());
    }
  };

  std::vector<std::thread> helpers;
  const ssh::Target target = sftp.target();
  for (int i = 1; i < kReaders; ++i) {
    try {
      helpers.emplace_back([&, target] {
        // A connection that cannot be had leaves the pieces to the others: only what a reader took is its own.
        std::unique_ptr<ssh::SftpLease> lease;
        try {
          lease = std::make_unique<ssh::SftpLease>(ssh::pool()->acquire(target));
        } catch (...) {
          return;
        }
        if (!failure.stopping() && !queue.done()) read(**lease);
      });
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer readers
    }
  }
  read(sftp);
  for (auto& helper : helpers) helper.join();
  failure.rethrow();
  if (received != entry.size)
    throw ApiError(502, "Reading failed on " + entry.path + ": the download ended before the end of the file");
}

}  // namespace

void download_to_fd(Sftp& sftp, const Sftp::Entry& entry, int fd, const fs::path& local, Progress& progress,
                    const Cancelled& cancelled) {
  if (entry.is_dir || entry.size < kSplitBytes) {
    send_remote(
        sftp, entry, [&](const char* d, std::size_t n) { write_all(fd, d, n, local); }, &progress, cancelled);
    return;
  }
  progress.file(entry.name);
  read_in_parallel(sftp, entry, fd, local, progress, cancelled);
}

}  // namespace zorva::ssh_calls
