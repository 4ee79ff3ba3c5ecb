#pragma once
// A small WebDriver client over loopback HTTP (libcurl) that drives the real program through WebKitWebDriver.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace zorva::testing {

inline int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Starts a program with extra environment; returns its pid.
// `output`: a file for its standard output (and that of what it starts), when given.
inline pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& cwd = "", const std::string& output = "") {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : all) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  if (!output.empty()) posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Waits for a child with a deadline; the exit status, or -1 when it did not end in time.
inline int wait_exit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

class WebDriver {
 public:
  using Json = nlohmann::json;

  // Starts WebKitWebDriver and a session of `binary` with `args`; `env` is passed on to the program, and the
  // program's standard output goes to `output` when given.
  WebDriver(const std::string& binary, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, const std::string& output = "") {
    port_ = free_loopback_port();
    driver_ = spawn({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(port_)}, env, "", output);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      long status = 0;
      request("GET", "/status", "", &status);
      if (status == 200) break;
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("WebKitWebDriver did not come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Json caps = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "zorvasql-studio"}, {"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
    const auto created = Json::parse(request("POST", "/session", caps.dump()), nullptr, false);
    if (!created.is_object() || !created.contains("value") || !created["value"].contains("sessionId")) {
      stop_driver();
      throw std::runtime_error("no session: " + created.dump());
    }
    session_ = created["value"]["sessionId"].get<std::string>();
  }

  ~WebDriver() {
    if (!session_.empty()) request("DELETE", "/session/" + session_, "");
    stop_driver();
  }

  // Runs an async script; `arguments[arguments.length - 1]` is the callback.
  Json execute_async(const std::string& script, const Json& args = Json::array()) {
    const Json body = {{"script", script}, {"args", args}};
    const auto r = Json::parse(request("POST", "/session/" + session_ + "/execute/async", body.dump()));
    return r.at("value");
  }
  Json execute(const std::string& script, const Json& args = Json::array()) {
    const Json body = {{"script", script}, {"args", args}};
    const auto r = Json::parse(request("POST", "/session/" + session_ + "/execute/sync", body.dump()));
    return r.at("value");
  }

  // One host command through the page's bridge: {"ok": result} or {"err": text}.
  Json call(const std::string& cmd, const Json& args = Json::object()) {
    return execute_async(
        "const done = arguments[arguments.length - 1];"
        "window.__ZORVA_INTERNALS__.invoke(arguments[0], arguments[1])"
        "  .then(v => done({ok: v === undefined ? null : v}), e => done({err: String(e)}));",
        Json::array({cmd, args}));
  }

 private:
  void stop_driver() {
    if (driver_ <= 0) return;
    kill(driver_, SIGTERM);
    if (wait_exit(driver_, std::chrono::seconds(10)) < 0) {
      kill(driver_, SIGKILL);
      waitpid(driver_, nullptr, 0);
    }
    driver_ = -1;
  }
  static std::size_t collect(char* p, std::size_t s, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, s * n);
    return s * n;
  }
  std::string request(const std::string& method, const std::string& path, const std::string& body,
                      long* status = nullptr) {
    CURL* c = curl_easy_init();
    std::string out;
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    if (status) *status = code;
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return out;
  }

  int port_ = 0;
  pid_t driver_ = -1;
  std::string session_;
};

}  // namespace zorva::testing

namespace zorva::testing {

// Serves one small HTML page for every path on a loopback port (a page without the workspace, so that the
// workspace's own start-up calls do not mix with a test's).
class FixturePage {
 public:
  explicit FixturePage(std::string html) : html_(std::move(html)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        std::string req;
        while (req.find("\r\n\r\n") == std::string::npos) {
          const auto n = recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          req.append(buf, static_cast<std::size_t>(n));
        }
        const std::string resp =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(html_.size()) + "\r\n\r\n" + html_;
        send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
        close(c);
      }
    });
  }
  ~FixturePage() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::string html_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace zorva::testing
