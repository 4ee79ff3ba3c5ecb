#include "http/auth.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zorva {
namespace fs = std::filesystem;
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool is_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string to_hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// A folder of this user's own that only it can enter.
bool usable_private_folder(const fs::path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

fs::path default_token_file(int port) {
  const std::string name = "service-" + std::to_string(port) + ".token";
  if (auto runtime = env("XDG_RUNTIME_DIR"); !runtime.empty() && usable_private_folder(runtime))
    return fs::path(runtime) / "zorvasql-studio" / name;
  fs::path data = env("XDG_DATA_HOME");
  if (data.empty() || data.is_relative())
    data = fs::path(env("HOME").empty() ? "/tmp" : env("HOME")) / ".local" / "share";
  return data / "com.zorva.sqlstudio" / name;
}

std::string read_token_file(const fs::path& path) {
  const std::string where = "the token file " + path.string();
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + where + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(where + " is not a regular file");
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    throw std::runtime_error(where + " must belong to this user and be readable by no one else (chmod 600)");
  }
  char buffer[256];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != kTokenLength || !is_hex(text))
    throw std::runtime_error(where + " must hold one token of " + std::to_string(kTokenLength) + " hex digits");
  return text;
}

std::string create_token_file(const fs::path& path) {
  unsigned char raw[kTokenLength / 2];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes for the service token");
  const std::string token = to_hex(raw, sizeof raw);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  ::chmod(path.parent_path().c_str(), 0700);
  const fs::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create the token file " + path.string() + ": " + std::strerror(errno));
  const std::string line = token + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write the token file " + path.string() + ": " + reason);
  }
  return token;
}

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string TicketBook::issue(const std::string& path, const Params& params) {
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes for a link ticket");
  std::string ticket = to_hex(raw, sizeof raw);
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [now](const auto& entry) { return entry.second.expires <= now; });
  // Each is made for a link the page is about to follow; thousands open at once is a caller gone wrong.
  if (entries_.size() >= 4096) throw std::runtime_error("Too many link tickets are open; try again in a minute");
  Params bound = params;
  bound.erase("ticket");
  entries_[ticket] = Entry{path, std::move(bound), now + lifetime_};
  return ticket;
}

std::string TicketBook::redeem(const std::string& ticket, const std::string& path, Params params) {
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(ticket);
    if (it == entries_.end()) return "the link's ticket is unknown or was used already";
    entry = std::move(it->second);
    entries_.erase(it);
  }
  if (entry.expires <= std::chrono::steady_clock::now()) return "the link's ticket has expired";
  params.erase("ticket");
  if (entry.path != path || entry.params != params) return "the link's ticket was made for another address";
  return "";
}

std::string token_proof(std::string_view token, std::string_view challenge) {
  if (challenge.size() < 32 || challenge.size() > 128 || !is_hex(challenge)) return "";
  const std::string message = "zorvasql-backend proof:" + std::string(challenge);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length))
    return "";
  return to_hex(mac, length);
}

}  // namespace zorva
