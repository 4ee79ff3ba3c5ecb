#include "ssh/sftp_stream.h"

#include "store/files.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <map>

namespace zorva::ssh {

namespace {

// 64 KiB blocks, 64 of them in flight: 4 MiB on the way.
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kInFlight = 64;
// Bytes taken from the channel at a time. libssh opens a channel's receive window as wide as a read asks for
// (beyond its default of 1.28 MB): asking for 4 MiB lets the server keep the replies to every request in
// flight on the way. With reads of 256 KiB one connection downloaded at half the speed.
constexpr std::size_t kInput = 4 * 1024 * 1024;
// A host that answers nothing for this long is given up.
constexpr auto kSilence = std::chrono::seconds(120);

void put_u32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

void put_u64(std::string& out, std::uint64_t v) {
  put_u32(out, static_cast<std::uint32_t>(v >> 32));
  put_u32(out, static_cast<std::uint32_t>(v));
}

void put_string(std::string& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Reads the fields of a reply in order; a reply cut short reads as zeros and empty texts.
class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}
  std::uint32_t u32() {
    if (at_ + 4 > data_.size()) {
      at_ = data_.size();
      return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + at_);
    at_ += 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  }
  std::uint64_t u64() {
    const std::uint64_t high = u32();
    return (high << 32) | u32();
  }
  std::string text() {
    const std::size_t n = std::min<std::size_t>(u32(), data_.size() - at_);
    std::string out = data_.substr(at_, n);
    at_ += n;
    return out;
  }
  bool done() const { return at_ >= data_.size(); }

 private:
  const std::string& data_;
  std::size_t at_ = 0;
};

// Lets the waits of one read ask `check` whether to stop, for as long as the read runs.
class InterruptScope {
 public:
  InterruptScope(const CancelCheck*& slot, const CancelCheck& check) : slot_(slot) { slot_ = check ? &check : nullptr; }
  ~InterruptScope() { slot_ = nullptr; }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  const CancelCheck*& slot_;
};

[[noreturn]] void throw_changed(const std::string& path) {
  throw ApiError(409, "The remote file " + path +
                          " changed while it was being downloaded (its size or modification time is not what it "
                          "was at the start). Nothing was saved: download it again.");
}

}  // namespace

void throw_transfer_cancelled() { throw ApiError(499, "The transfer was cancelled"); }

SftpStream::SftpStream(Sftp& sftp) : sftp_(sftp) {
  channel_ = ssh_channel_new(sftp.session());
  if (!channel_ || ssh_channel_open_session(channel_) != SSH_OK ||
      ssh_channel_request_subsystem(channel_, "sftp") != SSH_OK) {
    if (channel_) ssh_channel_free(channel_);
    channel_ = nullptr;
    if (!sftp.alive()) throw ApiError(502, "Opening a transfer failed: the SSH connection was lost");
    throw ApiError(502, std::string("Opening a transfer channel failed: ") + ssh_get_error(sftp.session()));
  }
  std::string init;
  put_u32(init, 5);
  init += static_cast<char>(SSH_FXP_INIT);
  put_u32(init, 3);
  if (ssh_channel_write(channel_, init.data(), static_cast<std::uint32_t>(init.size())) == SSH_ERROR)
    fail_link("Opening a transfer", "");
  std::uint32_t length = 0;
  char head[4];
  read_exact(head, 4);
  length = Reader(std::string(head, 4)).u32();
  if (length < 5 || length > 256 * 1024) fail_link("Opening a transfer", "");
  std::string body(length, '\0');
  read_exact(body.data(), length);
  if (static_cast<std::uint8_t>(body[0]) != SSH_FXP_VERSION) fail_link("Opening a transfer", "");
  const std::string rest = body.substr(5);
  Reader reader(rest);
  while (!reader.done()) {
    extensions_.push_back(reader.text());
    reader.text();  // its version data
  }
}

SftpStream::~SftpStream() {
  if (!channel_) return;
  if (ssh_channel_is_open(channel_) && sftp_.alive()) ssh_channel_close(channel_);
  ssh_channel_free(channel_);
}

void SftpStream::fail_link(const std::string& what, const std::string& path) {
  broken_ = true;
  if (!sftp_.alive()) throw ApiError(502, what + " failed: the SSH connection was lost");
  const std::string detail = ssh_get_error(sftp_.session());
  throw ApiError(502, what + " failed" + (path.empty() ? "" : " on " + path) + ": the SFTP channel closed" +
                          (detail.empty() ? "" : " (" + detail + ")"));
}

void SftpStream::fail_status(const Reply& reply, const std::string& what, const std::string& path) {
  if (reply.type != SSH_FXP_STATUS) {
    broken_ = true;
    throw ApiError(502, what + " failed on " + path + ": the SFTP server sent an unexpected reply");
  }
  Reader reader(reply.body);
  const std::uint32_t code = reader.u32();
  const std::string message = reader.text();
  sftp_.fail_with(static_cast<int>(code), what, path, message);
}

void SftpStream::read_exact(char* out, std::size_t size) {
  auto last = std::chrono::steady_clock::now();
  while (size > 0) {
    if (in_at_ < in_length_) {  // what arrived already, taken in one copy
      const std::size_t n = std::min(size, in_length_ - in_at_);
      std::memcpy(out, in_.get() + in_at_, n);
      in_at_ += n;
      out += n;
      size -= n;
      continue;
    }
    if (!in_) in_.reset(new char[kInput]);
    in_at_ = 0;
    const int n = ssh_channel_read_timeout(channel_, in_.get(), static_cast<std::uint32_t>(kInput), 0, 500);
    in_length_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n > 0) {
      last = std::chrono::steady_clock::now();
      continue;
    }
    if (n == SSH_ERROR || ssh_channel_is_eof(channel_) || !ssh_channel_is_open(channel_) || !sftp_.alive())
      fail_link(path_.empty() ? "Reading" : "Writing", path_);
    if (interrupt_) {  // Stop is heard while the server is silent too; a reply stays half read
      bool stop = false;
      try {
        stop = (*interrupt_)();
      } catch (...) {
        broken_ = true;
        throw;
      }
      if (stop) {
        broken_ = true;
        throw_transfer_cancelled();
      }
    }
    if (std::chrono::steady_clock::now() - last > kSilence) {
      broken_ = true;
      throw ApiError(504, "The SSH host stopped answering during the transfer");
    }
  }
}

void SftpStream::read_into(std::string& out, std::size_t size) {
  // Appended from what arrived, never cleared first: a block of data is copied once.
  out.clear();
  out.reserve(size);
  while (out.size() < size) {
    if (in_at_ < in_length_) {
      const std::size_t n = std::min(size - out.size(), in_length_ - in_at_);
      out.append(in_.get() + in_at_, n);
      in_at_ += n;
      continue;
    }
    char first;
    read_exact(&first, 1);  // waits for more
    out.push_back(first);
  }
}

void SftpStream::send(std::uint8_t type, std::uint32_t id, const std::string& payload, const char* data,
                      std::size_t data_size) {
  if (!usable()) throw ApiError(502, "The transfer channel is closed after an earlier failure");
  std::string packet;
  packet.reserve(9 + payload.size() + data_size);
  put_u32(packet, static_cast<std::uint32_t>(5 + payload.size() + data_size));
  packet += static_cast<char>(type);
  put_u32(packet, id);
  packet += payload;
  if (data_size) packet.append(data, data_size);
  if (ssh_channel_write(channel_, packet.data(), static_cast<std::uint32_t>(packet.size())) == SSH_ERROR)
    fail_link(path_.empty() ? "Reading" : "Writing", path_);
}

SftpStream::Reply SftpStream::receive() {
  char head[4];
  read_exact(head, 4);
  const std::uint32_t length = Reader(std::string(head, 4)).u32();
  if (length < 5 || length > 1024 * 1024) {
    broken_ = true;
    throw ApiError(502, "The SFTP server sent a malformed reply");
  }
  Reply reply;
  char type_and_id[5];
  read_exact(type_and_id, 5);
  reply.type = static_cast<std::uint8_t>(type_and_id[0]);
  reply.id = Reader(std::string(type_and_id + 1, 4)).u32();
  read_into(reply.body, length - 5);
  return reply;
}

std::string SftpStream::open(const std::string& path, std::uint32_t flags, std::uint32_t mode,
                             const std::string& what) {
  std::string payload;
  put_string(payload, path);
  put_u32(payload, flags);
  if (flags & SSH_FXF_CREAT) {
    put_u32(payload, SSH_FILEXFER_ATTR_PERMISSIONS);
    put_u32(payload, mode);
  } else {
    put_u32(payload, 0);
  }
  const std::uint32_t id = next_id();
  send(SSH_FXP_OPEN, id, payload);
  const Reply reply = receive();
  if (reply.id != id) {
    broken_ = true;
    throw ApiError(502, what + " failed on " + path + ": the SFTP server answered out of turn");
  }
  if (reply.type != SSH_FXP_HANDLE) fail_status(reply, what, path);
  Reader reader(reply.body);
  return reader.text();
}

void SftpStream::close_handle(const std::string& handle) {
  std::string payload;
  put_string(payload, handle);
  const std::uint32_t id = next_id();
  send(SSH_FXP_CLOSE, id, payload);
  const Reply reply = receive();
  Reader reader(reply.body);
  if (reply.type != SSH_FXP_STATUS || reply.id != id || reader.u32() != SSH_FX_OK)
    fail_status(reply, path_.empty() ? "Reading" : "Writing", path_);
}

void SftpStream::create_exclusive(const std::string& path, std::uint32_t mode) {
  path_ = path;
  offset_ = 0;
  handle_ = open(path, SSH_FXF_WRITE | SSH_FXF_CREAT | SSH_FXF_EXCL, mode, "Writing");
}

void SftpStream::await_write(const ByteCounter& confirmed) {
  const Reply reply = receive();
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == reply.id; });
  if (it == pending_.end()) {
    broken_ = true;
    throw ApiError(502, "Writing failed on " + path_ + ": the SFTP server answered a request it was not sent");
  }
  Reader reader(reply.body);
  if (reply.type != SSH_FXP_STATUS || reader.u32() != SSH_FX_OK) {
    broken_ = true;  // later blocks may be written, but the file has a hole: it is dropped as a whole
    fail_status(reply, "Writing", path_);
  }
  const std::size_t bytes = it->second;
  pending_.erase(it);
  if (confirmed) confirmed(bytes);
}

void SftpStream::write(const char* data, std::size_t size, const ByteCounter& confirmed) {
  while (size > 0) {
    while (pending_.size() >= kInFlight) await_write(confirmed);
    const std::size_t piece = std::min(size, kBlock);
    std::string payload;
    put_string(payload, handle_);
    put_u64(payload, offset_);
    put_u32(payload, static_cast<std::uint32_t>(piece));
    const std::uint32_t id = next_id();
    send(SSH_FXP_WRITE, id, payload, data, piece);
    pending_.emplace_back(id, piece);
    offset_ += piece;
    data += piece;
    size -= piece;
  }
}

void SftpStream::finish_write(const ByteCounter& confirmed) {
  while (!pending_.empty()) await_write(confirmed);
  close_handle(handle_);
  handle_.clear();
}

void SftpStream::read_file(const std::string& path, const ChunkSink& sink, const CancelCheck& cancelled,
                           const RemoteStamp* expected) {
  path_.clear();
  const InterruptScope scope(interrupt_, cancelled);
  const std::string handle = open(path, SSH_FXF_READ, 0, "Reading");
  struct Request {
    std::uint32_t id;
    std::uint64_t offset;
    std::uint32_t length;
    std::string data;
    std::size_t skip = 0;  // the data's length field at its start
    bool done = false;
  };
  std::list<Request> requests;  // in file order
  std::map<std::uint32_t, std::list<Request>::iterator> waiting;
  std::uint64_t next_offset = 0;
  bool end_seen = false;
  // With a stamp to keep, the last block that arrived is held back until the next one does: the one held at
  // the end goes out only once the file is known to be the one the download started on.
  std::string held;
  std::size_t held_skip = 0;
  std::uint64_t delivered = 0;
  auto deliver = [&](const std::string& data, std::size_t skip) {
    if (data.size() <= skip) return;
    if (cancelled && cancelled()) throw_transfer_cancelled();
    delivered += data.size() - skip;
    if (expected && delivered > expected->size) {  // grown since it was looked at: never sent past its size
      broken_ = true;
      throw_changed(path);
    }
    sink(data.data() + skip, data.size() - skip);
  };
  auto ask = [&](std::uint64_t offset, std::uint32_t length, std::list<Request>::iterator before) {
    std::string payload;
    put_string(payload, handle);
    put_u64(payload, offset);
    put_u32(payload, length);
    const std::uint32_t id = next_id();
    send(SSH_FXP_READ, id, payload);
    waiting[id] = requests.insert(before, Request{id, offset, length, {}, 0, false});
  };
  for (;;) {
    while (!end_seen && waiting.size() < kInFlight) {
      ask(next_offset, kBlock, requests.end());
      next_offset += kBlock;
    }
    while (!requests.empty() && requests.front().done) {
      Request& front = requests.front();
      if (!expected) {
        deliver(front.data, front.skip);
      } else if (front.data.size() > front.skip) {
        deliver(held, held_skip);
        held = std::move(front.data);
        held_skip = front.skip;
      }
      requests.pop_front();
    }
    if (requests.empty()) break;
    Reply reply = receive();
    auto found = waiting.find(reply.id);
    if (found == waiting.end()) {
      broken_ = true;
      throw ApiError(502, "Reading failed on " + path + ": the SFTP server answered a request it was not sent");
    }
    auto request = found->second;
    waiting.erase(found);
    if (reply.type == SSH_FXP_DATA) {
      // The data after its length, without another copy.
      request->data = std::move(reply.body);
      request->skip = std::min<std::size_t>(4, request->data.size());
      request->done = true;
      const std::size_t got = request->data.size() - request->skip;
      // A short block is followed by a request for the rest, delivered in its place.
      if (got < request->length) {
        if (got == 0) {
          end_seen = true;
        } else {
          ask(request->offset + got, request->length - static_cast<std::uint32_t>(got), std::next(request));
        }
      }
      continue;
    }
    Reader reader(reply.body);
    if (reply.type == SSH_FXP_STATUS && reader.u32() == SSH_FX_EOF) {
      request->done = true;
      end_seen = true;
      continue;
    }
    broken_ = true;
    fail_status(reply, "Reading", path);
  }
  if (expected) {
    // The handle still names the file that was read: what it has now must be what it had at the start, and
    // every byte of it must have been read.
    const std::optional<RemoteStamp> now = fstat(handle, path);
    close_handle(handle);
    const std::uint64_t total = delivered + (held.size() > held_skip ? held.size() - held_skip : 0);
    if (total != expected->size || (now && (now->size != expected->size || now->mtime != expected->mtime)))
      throw_changed(path);
    deliver(held, held_skip);
    return;
  }
  close_handle(handle);
}

std::optional<RemoteStamp> SftpStream::fstat(const std::string& handle, const std::string& path) {
  std::string payload;
  put_string(payload, handle);
  const std::uint32_t id = next_id();
  send(SSH_FXP_FSTAT, id, payload);
  const Reply reply = receive();
  if (reply.id != id) {
    broken_ = true;
    throw ApiError(502, "Reading failed on " + path + ": the SFTP server answered out of turn");
  }
  if (reply.type != SSH_FXP_ATTRS) fail_status(reply, "Reading", path);
  Reader reader(reply.body);
  const std::uint32_t flags = reader.u32();
  RemoteStamp stamp;
  if (flags & SSH_FILEXFER_ATTR_SIZE) stamp.size = reader.u64();
  if (flags & SSH_FILEXFER_ATTR_UIDGID) reader.u64();
  if (flags & SSH_FILEXFER_ATTR_PERMISSIONS) reader.u32();
  if (flags & SSH_FILEXFER_ATTR_ACMODTIME) {
    reader.u32();  // access time
    stamp.mtime = reader.u32();
  }
  const std::uint32_t both = SSH_FILEXFER_ATTR_SIZE | SSH_FILEXFER_ATTR_ACMODTIME;
  if ((flags & both) != both) return std::nullopt;
  return stamp;
}

void SftpStream::read_pieces(const std::string& path, PieceQueue& queue, const RemoteStamp& stamp,
                             const BlockSink& sink, const CancelCheck& cancelled) {
  path_.clear();
  const InterruptScope scope(interrupt_, cancelled);
  const std::string handle = open(path, SSH_FXF_READ, 0, "Reading");
  struct Asked {
    std::uint64_t offset;
    std::uint32_t length;
  };
  std::map<std::uint32_t, Asked> waiting;
  auto ask = [&](std::uint64_t offset, std::uint32_t length) {
    std::string payload;
    put_string(payload, handle);
    put_u64(payload, offset);
    put_u32(payload, length);
    const std::uint32_t id = next_id();
    send(SSH_FXP_READ, id, payload);
    waiting[id] = Asked{offset, length};
  };
  std::uint64_t at = 0, end = 0;  // what is left of the piece being asked for
  bool more = true;
  for (;;) {
    while (more && waiting.size() < kInFlight) {
      if (at == end && !(more = queue.next(at, end))) break;
      const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock, end - at));
      ask(at, length);
      at += length;
    }
    if (waiting.empty()) break;
    if (cancelled && cancelled()) throw_transfer_cancelled();
    const Reply reply = receive();
    auto found = waiting.find(reply.id);
    if (found == waiting.end()) {
      broken_ = true;
      throw ApiError(502, "Reading failed on " + path + ": the SFTP server answered a request it was not sent");
    }
    const Asked asked = found->second;
    waiting.erase(found);
    if (reply.type == SSH_FXP_DATA) {
      const std::size_t got = reply.body.size() < 4 ? 0 : reply.body.size() - 4;
      if (got > asked.length) {
        broken_ = true;
        throw ApiError(502, "Reading failed on " + path + ": the SFTP server sent more than was asked for");
      }
      if (got == 0) {  // the file ends before the size it had
        broken_ = true;
        throw_changed(path);
      }
      sink(asked.offset, reply.body.data() + 4, got);
      // A short block is followed by a request for the rest.
      if (got < asked.length) ask(asked.offset + got, asked.length - static_cast<std::uint32_t>(got));
      continue;
    }
    Reader reader(reply.body);
    broken_ = true;
    if (reply.type == SSH_FXP_STATUS && reader.u32() == SSH_FX_EOF) throw_changed(path);
    fail_status(reply, "Reading", path);
  }
  // The handle still names the file that was read: its size and time now are those it had before.
  const std::optional<RemoteStamp> now = fstat(handle, path);
  close_handle(handle);
  if (now && (now->size != stamp.size || now->mtime != stamp.mtime)) throw_changed(path);
}

bool SftpStream::posix_rename(const std::string& from, const std::string& to) {
  static const std::string name = "posix-rename@openssh.com";
  if (std::find(extensions_.begin(), extensions_.end(), name) == extensions_.end()) return false;
  std::string payload;
  put_string(payload, name);
  put_string(payload, from);
  put_string(payload, to);
  const std::uint32_t id = next_id();
  send(SSH_FXP_EXTENDED, id, payload);
  const Reply reply = receive();
  Reader reader(reply.body);
  if (reply.type != SSH_FXP_STATUS || reply.id != id || reader.u32() != SSH_FX_OK) fail_status(reply, "Saving", to);
  return true;
}

// ---- replacing upload ----

void remove_quietly(Sftp& sftp, const std::string& path) {
  try {
    if (sftp.alive()) {
      if (sftp_unlink(sftp.raw(), path.c_str()) == SSH_OK || sftp.alive()) return;
    }
    // The link is gone: the temporary file is removed over a connection of its own.
    Sftp fresh(Connection::open(sftp.target(), pool()->known_hosts()));
    sftp_unlink(fresh.raw(), path.c_str());
  } catch (const std::exception&) {
  }
}

ReplacingUpload::ReplacingUpload(Sftp& sftp, const std::string& path) : sftp_(sftp), stream_(sftp), path_(path) {
  sftp_attributes attr = sftp_lstat(sftp.raw(), path.c_str());
  if (attr) {
    const bool is_dir = attr->type == SSH_FILEXFER_TYPE_DIRECTORY;
    const bool is_file = attr->type == SSH_FILEXFER_TYPE_REGULAR;
    mode_ = is_file ? (attr->permissions & 07777) : 0644;
    sftp_attributes_free(attr);
    if (is_dir) throw ApiError(409, "Cannot upload over " + path + ": it is a folder");
    // A file the user may not write stays as it is (the folder might still allow a rename over it).
    if (is_file) RemoteFile probe(sftp, path, O_WRONLY, 0);
  } else if (sftp_get_error(sftp.raw()) != SSH_FX_NO_SUCH_FILE) {
    sftp.fail("Writing", path);
  }
  const auto cut = path.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  const std::string name = path.substr(cut == std::string::npos ? 0 : cut + 1);
  temp_ = dir + "." + name + "." + random_id("zorva-up-", 10);
  stream_.create_exclusive(temp_, mode_);
}

ReplacingUpload::~ReplacingUpload() {
  if (!committed_) remove_quietly(sftp_, temp_);
}

void ReplacingUpload::commit(const ByteCounter& confirmed) {
  stream_.finish_write(confirmed);
  // The server's umask may have narrowed the mode it was created with.
  if (sftp_chmod(sftp_.raw(), temp_.c_str(), mode_) != SSH_OK) sftp_.fail("Writing", path_);
  if (!stream_.posix_rename(temp_, path_)) {
    // Plain SFTP renames never replace a file: the old one moves aside, the new one takes its place, then
    // the old one goes. One whole version is under the name at every moment but the one between.
    const auto cut = path_.find_last_of('/');
    const std::string old_copy =
        path_.substr(0, cut + 1) + "." + path_.substr(cut + 1) + "." + random_id("zorva-old-", 10);
    sftp_attributes attr = sftp_lstat(sftp_.raw(), path_.c_str());
    const bool exists = attr != nullptr;
    if (attr) sftp_attributes_free(attr);
    if (exists && sftp_rename(sftp_.raw(), path_.c_str(), old_copy.c_str()) != SSH_OK) sftp_.fail("Saving", path_);
    if (sftp_rename(sftp_.raw(), temp_.c_str(), path_.c_str()) != SSH_OK) {
      if (exists) sftp_rename(sftp_.raw(), old_copy.c_str(), path_.c_str());
      sftp_.fail("Saving", path_);
    }
    if (exists) sftp_unlink(sftp_.raw(), old_copy.c_str());
  }
  committed_ = true;
}

}  // namespace zorva::ssh
