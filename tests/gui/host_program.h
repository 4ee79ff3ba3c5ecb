#pragma once
// The real host program in tests: one run with its output in files, a service already running on its own
// port, and small waiting and shell helpers. Shared by the program suite and the installed-package suite.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 20s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return cond();
}

std::string shell(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf;
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  if (p) pclose(p);
  return out;
}

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/zorva-host-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// A loopback listener on a port the OS picked.
struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    listen(fd, 16);
  }
  ~Listener() { close(fd); }
};

std::uint16_t free_port() {
  Listener l;
  return l.port;  // closed again when l goes
}

bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] == 'Z';
}

int app_counter = 0;

#ifdef ZORVA_STUB_BACKEND
// A service already running on its own port, started by hand with a token file: the stub backend, which
// proves the token as the service does. env() is what a host needs to find and trust it.
struct RunningService {
  TempDir dir;
  std::uint16_t port = free_port();
  pid_t pid = -1;
  fs::path token_file = dir.path / "service.token";
  RunningService() {
    std::ofstream(token_file) << std::string(64, 'c') << "\n";
    fs::permissions(token_file, fs::perms::owner_read | fs::perms::owner_write);
    pid = fork();
    if (pid == 0) {
      setenv("PORT", std::to_string(port).c_str(), 1);
      setenv("ZORVA_TOKEN_FILE", token_file.c_str(), 1);
      execl(ZORVA_STUB_BACKEND, "zorvasql-backend", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 300; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port);
      bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(fd);
      if (up) break;
      std::this_thread::sleep_for(20ms);
    }
  }
  ~RunningService() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::map<std::string, std::string> env() const {
    return {{"ZORVA_SERVICE_PORT", std::to_string(port)}, {"ZORVA_TOKEN_FILE", token_file.string()}};
  }
};
#endif

// One run of the host program, its output captured in files.
class Program {
 public:
  Program(const fs::path& exe, const fs::path& cwd, std::map<std::string, std::string> env) : dir_(cwd) {
    if (!env.count("ZORVA_APP_ID"))
      env["ZORVA_APP_ID"] = "com.zorva.sqlstudio.test" + std::to_string(getpid()) + "n" + std::to_string(++app_counter);
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string kv(*e);
      if (!env.count(kv.substr(0, kv.find('=')))) vars.push_back(kv);
    }
    for (auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    out_ = cwd / ".stdout";
    err_ = cwd / ".stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::string program = exe.string();
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }

  // The X window ids of the program's mapped windows.
  std::string visible_windows() const {
    return shell("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null");
  }
  bool window_shown() const { return !visible_windows().empty(); }

  // SIGTERM, as a logout sends it; returns the exit status.
  int terminate() {
    kill(pid_, SIGTERM);
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  void forget() { exited_ = true; }  // reaped by the test itself
  bool running() { return !exited_ && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  fs::path dir_, out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace
