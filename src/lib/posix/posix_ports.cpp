#include "posix_ports.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace zorva::posix {

namespace {
void write_line(FILE* f, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}
}  // namespace

void StdConsole::out(std::string_view line) { write_line(stdout, line); }
void StdConsole::err(std::string_view line) { write_line(stderr, line); }

void RealSleeper::sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

namespace {
// Waits for `events` on fd until the deadline; false on time-out or error.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    return n == 1 && (p.revents & events);
  }
}
}  // namespace

Result<std::string> TcpProber::get(const Endpoint& at, std::string_view target, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(at.port);
  if (inet_pton(AF_INET, at.host.c_str(), &addr.sin_addr) != 1) return fail("bad address");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
      (errno != EINPROGRESS || !wait_for(fd, POLLOUT, deadline)))
    return fail("no connection");
  const std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + at.host + ":" +
                              std::to_string(at.port) + "\r\nConnection: close\r\n\r\n";
  for (std::size_t sent = 0; sent < request.size();) {
    if (!wait_for(fd, POLLOUT, deadline)) return fail("time-out");
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return fail("send failed");
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[4096];
  while (reply.size() < 64 * 1024) {
    if (!wait_for(fd, POLLIN, deadline)) return fail("time-out");
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  if (reply.rfind("HTTP/1.1 200 ", 0) != 0 && reply.rfind("HTTP/1.0 200 ", 0) != 0) return fail("not a 200 reply");
  auto body = reply.find("\r\n\r\n");
  if (body == std::string::npos) return fail("no body");
  return reply.substr(body + 4);
}

namespace {
bool private_folder(const Path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
}  // namespace

PrivateTokenFile::PrivateTokenFile(EnvironmentPort& env, std::uint16_t port) {
  auto var = [&env](const char* name) { return env.get(name).value_or(""); };
  const std::string name = "service-" + std::to_string(port) + ".token";
  if (auto named = var("ZORVA_TOKEN_FILE"); !named.empty()) {
    path_ = named;
  } else if (auto runtime = var("XDG_RUNTIME_DIR"); !runtime.empty() && private_folder(runtime)) {
    path_ = Path(runtime) / "zorvasql-studio" / name;
  } else {
    Path data = var("XDG_DATA_HOME");
    if (data.empty() || data.is_relative())
      data = Path(var("HOME").empty() ? "/tmp" : var("HOME")) / ".local" / "share";
    path_ = data / "com.zorva.sqlstudio" / name;
  }
}

namespace {
// Makes `dir` (and its parents) when missing, and this user's only.
Result<void> make_private_folder(const Path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!private_folder(dir) && ::chmod(dir.c_str(), 0700) != 0) return fail(dir.string() + ": " + os_error_text(errno));
  return {};
}
}  // namespace

Result<std::string> PrivateTokenFile::create() {
  if (sodium_init() < 0) return fail("no random source");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  const std::string token(hex, 64);
  if (auto made = make_private_folder(path_.parent_path()); !made) return fail(made.error());
  const Path temp = path_.string() + ".tmp-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(path_.string() + ": " + os_error_text(errno));
  const std::string line = token + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path_.c_str()) != 0) {
    const int e = written ? errno : err;
    ::unlink(temp.c_str());
    return fail(path_.string() + ": " + os_error_text(e));
  }
  return token;
}

Result<std::string> PrivateTokenFile::read() {
  int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(path_.string() + ": " + os_error_text(errno));
  struct stat st {};
  char buffer[128];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
    n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    return fail(path_.string() + " is not an owner-only file holding one token");
  return text;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::State InstanceLock::try_take() {
  if (fd_ >= 0) return State::Held;
  if (!make_private_folder(path_.parent_path())) return State::Unavailable;
  // Close-on-exec: the service this host starts must not hold the lock on after the host has ended.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return State::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
  }
  fd_ = fd;
  return State::Held;
}

Path instance_lock_path(const Path& token_file, const std::string& app_id) {
  return token_file.parent_path() / ("host-" + app_id + ".lock");
}

bool TcpProber::probe(const Endpoint& at, std::chrono::milliseconds timeout) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(at.port);
  if (inet_pton(AF_INET, at.host.c_str(), &addr.sin_addr) != 1) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() < 0) break;
      int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n == 1) {
        int soerr = 0;
        socklen_t len = sizeof soerr;
        ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0;
      }
      break;
    }
  }
  ::close(fd);
  return ok;
}

bool RealFileSystem::exists(const Path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::optional<Path> RealFileSystem::canonical(const Path& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return std::nullopt;
  Path out(r);
  std::free(r);
  return out;
}

std::optional<Path> RealFileSystem::self_exe() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::nullopt;
  return Path(std::string(buf, static_cast<std::size_t>(n)));
}

std::vector<std::string> environment_now() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::optional<std::string> RealEnvironment::get(const std::string& name) {
  if (fixed_) {
    for (const auto& kv : *fixed_)
      if (kv.size() > name.size() && kv[name.size()] == '=' && kv.compare(0, name.size(), name) == 0)
        return kv.substr(name.size() + 1);
    return std::nullopt;
  }
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Result<Child> PosixProcess::spawn(const SpawnSpec& spec) {
  // The inherited environment, with the spec's variables added or replaced.
  std::map<std::string, std::string> overrides(spec.env_set.begin(), spec.env_set.end());
  std::vector<std::string> env;
  const std::vector<std::string> inherited = fixed_ ? *fixed_ : environment_now();
  for (const auto& entry : inherited) {
    std::string_view kv(entry);
    auto eq = kv.find('=');
    std::string key(kv.substr(0, eq));
    if (overrides.count(key)) continue;
    env.emplace_back(kv);
  }
  for (const auto& [k, v] : overrides) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string program = spec.program.native();
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.cwd && !spec.cwd->empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty signal mask, whatever the host set up.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error_text(rc));
  return Child{pid};
}

void PosixProcess::kill(Child& child) {
  if (child.pid > 0) ::kill(static_cast<pid_t>(child.pid), SIGKILL);
  child = Child{};
}

namespace {
volatile sig_atomic_t g_stop_noted = 0;
}

void note_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_stop_noted = 1; };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool stop_signal_noted() { return g_stop_noted != 0; }

bool run_on_big_stack(const char* thread_name, std::function<void()> fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t t;
  std::string name(thread_name);
  auto* heap_fn = new std::function<void()>([name, fn = std::move(fn)] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    fn();
  });
  int rc = pthread_create(
      &t, &attr,
      [](void* p) -> void* {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
        (*f)();
        return nullptr;
      },
      heap_fn);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heap_fn;
    return false;
  }
  pthread_join(t, nullptr);
  return true;
}

void drop_read_only_pages(const void* begin, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const auto to = (reinterpret_cast<std::uintptr_t>(begin) + size) / page * page;
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void return_free_heap() { ::malloc_trim(0); }

bool has_gpu_render_node(const std::string& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

}  // namespace zorva::posix
