// The real service binary run for a test: temporary folders, the service started on a free loopback port
// (or run to its exit), its jobs polled to their end, and the lock that orders tests sharing a fixed name.
#include "support.h"
#include "support_ssh.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zorva::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zorva-service-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ShellRun run_shell(const std::string& command) {
  ShellRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string shell_quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::vector<fs::path> uploads_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;  // a service's folder may go while it is read
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("zorva-upload-", 0) == 0) out.push_back(it->path());
    // A service's own temporary folder.
    if (name.rfind("zorvasql-backend-", 0) == 0)
      for (const auto& inner : uploads_in(it->path())) out.push_back(inner);
  }
  return out;
}

namespace {

pid_t spawn(const std::map<std::string, std::string>& env, const fs::path& log) {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(ZORVA_SERVICE_BINARY, "zorvasql-backend", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits for the process to end, killing it when it outlives `seconds`; its exit code, or -1 when it was
// killed or did not exit normally.
int wait_for_exit(pid_t pid, int seconds) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Service::Service(std::map<std::string, std::string> env, fs::path data_dir) {
  data_dir_ = data_dir.empty() ? own_dir_.path() / "data" : data_dir;
  log_ = own_dir_.path() / "service.log";
  token_file_ = own_dir_.path() / "service.token";
  write_token_file(token_file_);
  env.emplace("ZORVA_TOKEN_FILE", token_file_.string());
  env.emplace("ZORVA_DATA_DIR", data_dir_.string());
  // The port is free when chosen and may be taken before the service binds it (another test process's
  // service or SSH tunnel listens on ports from the same range). Something answering on the port proves
  // nothing then: the service is up once its log says it listens, and it starts again on another port
  // when its port was taken.
  const std::string listening = "zorvasql-backend listening on";
  for (int attempt = 1;; ++attempt) {
    port_ = free_port();
    env["PORT"] = std::to_string(port_);
    pid_ = spawn(env, log_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      if (read_file(log_).find(listening) != std::string::npos) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        const std::string log = read_file(log_);
        if (attempt < 5 && log.find("another program already uses this port") != std::string::npos) break;
        throw std::runtime_error("service exited early:\n" + log);
      }
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("service did not listen:\n" + read_file(log_));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

Service::~Service() { kill_hard(); }

void trust_test_sshd(const Service& service, int port) {
  const std::string key_file = test_env("ZORVA_TEST_SSH_KEY");
  if (key_file.empty() || test_env("ZORVA_TEST_SSH_PORT").empty()) return;
  if (port == 0) port = std::stoi(test_env("ZORVA_TEST_SSH_PORT"));
  // "<type> <base64> <comment>", the form ssh-keygen writes.
  std::istringstream pub(read_file(fs::path(key_file).parent_path() / "host_ed25519.pub"));
  std::string type, key;
  pub >> type >> key;
  const fs::path store = service.data_dir() / "ssh_known_hosts.json";
  Json known = Json::object();
  if (fs::exists(store)) known = Json::parse(read_file(store));
  const std::string host = test_env("ZORVA_TEST_SSH_HOST", "127.0.0.1");
  known["[" + host + "]:" + std::to_string(port)] = Json{{"type", type}, {"key", key}};
  fs::create_directories(service.data_dir());
  std::ofstream(store, std::ios::binary | std::ios::trunc) << known.dump(2);
}

void Service::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int Service::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const int code = wait_for_exit(pid_, 10);
  pid_ = -1;
  return code;
}

std::string Service::output() const { return read_file(log_); }

Json Service::query(const Json& connection, const std::string& sql, const std::string& database, bool workspace) {
  Json body = {{"connection", connection}, {"sql", sql}};
  if (!database.empty()) body["database"] = database;
  if (workspace) body["workspaceSql"] = true;
  return post("/api/query", body).json();
}

std::pair<int, std::string> run_service_to_exit(const std::map<std::string, std::string>& given_env,
                                                int timeout_seconds) {
  TempDir dir;
  const fs::path log = dir.path() / "out.log";
  auto env = given_env;
  if (!env.count("ZORVA_TOKEN_FILE")) {
    write_token_file(dir.path() / "service.token");
    env.emplace("ZORVA_TOKEN_FILE", (dir.path() / "service.token").string());
  }
  const int code = wait_for_exit(spawn(env, log), timeout_seconds);
  return {code, read_file(log)};
}

Json wait_for_job(Service& service, const std::string& id) {
  Json job;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    job = service.get("/api/jobs/" + id).json()["job"];
    if (job.value("status", "") != "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return job;
}

std::string job_file(Service& service, const Json& job) {
  if (!job.contains("result") || !job["result"].contains("download")) return "";
  const HttpResult reply = service.get(job["result"]["download"].get<std::string>());
  return reply.status == 200 ? reply.body : "";
}

std::string joined_lines(const Json& logs) {
  std::string out;
  for (const auto& line : logs) out += line.get<std::string>() + "\n";
  return out;
}

std::string base64_decode(const std::string& in) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    auto pos = alphabet.find(c);
    if (pos == std::string::npos) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

NamedLock::NamedLock(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("zorva-test-" + name + ".lock");
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open the test lock " + path.string());
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) throw std::runtime_error("cannot take the test lock " + path.string());
  }
}

NamedLock::~NamedLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zorva::test
