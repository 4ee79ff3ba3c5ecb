// The real program under the test display: launcher console lines, the spawned service's folder and port, its
// stop at exit, and the main window's lifetime (close hides, Ctrl+Shift+K toggles).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "host_program.h"

namespace {

const std::string kL1 = "[ZorvaSQL] Backend is already running on http://127.0.0.1:";

bool port_free(std::uint16_t port);

TEST(HostProgram, RunningServiceWindowLifetimeAndShortcut) {
  RunningService service;
  TempDir cwd;
  Program p(ZORVA_STUDIO, cwd.path, service.env());
  ASSERT_GT(p.pid(), 0);
  ASSERT_TRUE(eventually([&] { return p.window_shown(); })) << p.err();
  EXPECT_EQ(p.out(), kL1 + std::to_string(service.port) + ".\n");

  // The page paints: the window holds the logo and text, not a blank surface.
  // A loaded machine (parallel suites, WebKit's processes starting) can take a while for both.
  std::string window;
  EXPECT_TRUE(eventually(
      [&] {
        const std::string listed = p.visible_windows();
        window = listed.substr(0, listed.find('\n'));
        if (window.empty()) return false;
        std::string colours =
            shell("import -window " + window + " png:- 2>/dev/null | identify -format %k - 2>/dev/null");
        return !colours.empty() && std::stoi(colours) > 40;
      },
      45s))
      << "the embedded page did not render";

  // Closing the main window hides it; the program stays.
  shell(std::string(ZORVA_X11_CLOSE) + " " + window);
  EXPECT_TRUE(eventually([&] { return !p.window_shown(); }));
  EXPECT_TRUE(p.running());

  // Ctrl+Shift+K shows it again, and hides it once more.
  shell("xdotool key ctrl+shift+k");
  EXPECT_TRUE(eventually([&] { return p.window_shown(); }));
  shell("xdotool key ctrl+shift+k");
  EXPECT_TRUE(eventually([&] { return !p.window_shown(); }));
  EXPECT_TRUE(p.running());

  // The service was running before the host started: the host's quit leaves it running, untouched.
  EXPECT_EQ(p.terminate(), 0);
  EXPECT_EQ(p.out(), kL1 + std::to_string(service.port) + ".\n");
  EXPECT_FALSE(process_gone(service.pid)) << "the host stopped a service it had not started";
  EXPECT_FALSE(port_free(service.port)) << "the service no longer listens";
  EXPECT_EQ(p.err().find("[ZorvaSQL]"), std::string::npos) << p.err();
}

// Whether a new service could listen on the port (as the service does, with SO_REUSEADDR: the closed
// connections of the old one may linger in TIME_WAIT).
bool port_free(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 1) == 0;
  close(fd);
  return free;
}

// A host that is killed cannot stop its service: the service sees its parent go and ends by itself,
// giving back the port (the real service, started by the real host).
// The core file size limit of a running process ("Max core file size" of /proc/<pid>/limits): soft and hard.
std::string core_limit(const std::string& pid) {
  std::istringstream limits(read_file("/proc/" + pid + "/limits"));
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max core file size", 0) != 0) continue;
    std::istringstream fields(line.substr(18));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return "";
}

// A killed host takes its service with it. Neither process would have written a core file (the host's
// memory holds the page's data and the credentials it passes on): the limit is 0 for both.
TEST(HostProgram, AKilledHostTakesItsServiceWithIt) {
  TempDir dir;
  const std::uint16_t port = free_port();
  Program p(ZORVA_STUDIO, dir.path,
            {{"ZORVA_SERVICE_PORT", std::to_string(port)},
             {"ZORVA_SECRET_STORE", "file"},
             {"ZORVA_DATA_DIR", (dir.path / "data").string()}});
  ASSERT_TRUE(eventually([&] { return p.out().find("online and ready") != std::string::npos; })) << p.out() << p.err();
  ASSERT_TRUE(eventually([&] { return p.window_shown(); })) << p.err();
  std::string pid = p.out().substr(p.out().find("(PID: ") + 6);
  pid = pid.substr(0, pid.find(')'));
  EXPECT_NE(read_file("/proc/" + pid + "/cmdline").find("zorvasql-backend"), std::string::npos);
  EXPECT_EQ(core_limit(std::to_string(p.pid())), "0 0");
  EXPECT_EQ(core_limit(pid), "0 0");

  kill(p.pid(), SIGKILL);
  waitpid(p.pid(), nullptr, 0);
  p.forget();
  EXPECT_TRUE(eventually([&] { return process_gone(std::stoi(pid)); }, 10s)) << "the service outlived its host";
  EXPECT_TRUE(eventually([&] { return port_free(port); }, 10s)) << "the port is still held";
}

TEST(HostProgram, SpawnsTheServiceBesideItselfAndStopsItAtExit) {
  TempDir dir;
  fs::copy_file(ZORVA_STUDIO, dir.path / "zorvasql-studio");
  fs::copy_file(ZORVA_STUB_BACKEND, dir.path / "zorvasql-backend");
  fs::create_directory(dir.path / "elsewhere");
  std::uint16_t port = free_port();
  fs::path record = dir.path / "record.txt";
  Program p(dir.path / "zorvasql-studio", dir.path / "elsewhere",
            {{"ZORVA_SERVICE_PORT", std::to_string(port)},
             {"ZORVA_STUB_RECORD", record.string()},
             {"ZORVA_STUB_DELAY_MS", "600"},
             {"HOME", "/tmp/zorva-home-test"}});
  ASSERT_TRUE(eventually([&] { return p.out().find("online and ready") != std::string::npos; })) << p.out() << p.err();
  std::string rec = read_file(record);
  EXPECT_NE(rec.find("cwd=" + dir.path.string() + "\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("PORT=" + std::to_string(port) + "\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("HOME=/tmp/zorva-home-test\n"), std::string::npos) << rec;
  // The service is told where the fresh token is: an owner-only file in a private folder.
  std::string token_file = rec.substr(rec.find("ZORVA_TOKEN_FILE=") + 17);
  token_file = token_file.substr(0, token_file.find('\n'));
  ASSERT_FALSE(token_file.empty()) << rec;
  EXPECT_TRUE(token_file.ends_with("/service-" + std::to_string(port) + ".token")) << token_file;
  EXPECT_EQ(fs::status(token_file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fs::path(token_file).parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(read_file(token_file).size(), 65u);
  std::string pid = rec.substr(rec.find("pid=") + 4);
  pid = pid.substr(0, pid.find('\n'));
  ASSERT_TRUE(eventually([&] { return p.window_shown(); }));
  EXPECT_EQ(p.out(),
            "[ZorvaSQL] Spawning native Go backend: \"" + (dir.path / "zorvasql-backend").string() + "\"\n" +
                "[ZorvaSQL] Native Go backend spawned successfully (PID: " + pid + ").\n" +
                "[ZorvaSQL] Native Go backend is online and ready on http://127.0.0.1:" + std::to_string(port) + ".\n");
  EXPECT_EQ(p.terminate(), 0);
  EXPECT_TRUE(p.out().ends_with("[ZorvaSQL] Stopping background native backend process (PID: " + pid + ")...\n"))
      << p.out();
  EXPECT_TRUE(eventually([&] { return process_gone(std::stoi(pid)); })) << "the service outlived the host";
}

TEST(HostProgram, LauncherFailuresAreReportedOnTheConsoleOnly) {
  struct Case {
    const char* name;
    bool folder_beside;
    std::string err_line;
  };
  const std::vector<Case> cases = {
      {"a folder named like the service", true,
       "[ZorvaSQL] Failed to spawn native backend: Permission denied (os error 13)\n"},
      {"no service anywhere", false,
       "[ZorvaSQL] Warning: Native Go backend executable not found. Make sure server-go is built.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::copy_file(ZORVA_STUDIO, dir.path / "zorvasql-studio");
    if (c.folder_beside) fs::create_directory(dir.path / "zorvasql-backend");
    Program p(dir.path / "zorvasql-studio", dir.path, {{"ZORVA_SERVICE_PORT", std::to_string(free_port())}});
    ASSERT_TRUE(eventually([&] { return p.window_shown(); })) << p.err();
    EXPECT_TRUE(p.err().starts_with(c.err_line)) << p.err();
    EXPECT_EQ(p.terminate(), 0);
    EXPECT_EQ(p.out().find("Stopping"), std::string::npos);
  }
}

TEST(HostProgram, WindowStateIsRestoredAndSavedAtExit) {
  RunningService service;
  TempDir home;
  fs::path state = home.path / "config" / "com.zorva.sqlstudio" / ".window-state.json";
  fs::create_directories(state.parent_path());
  std::ofstream(state) << R"({"main":{"x":40,"y":30,"width":1000,"height":700,"maximized":false,"visible":false},
                             "tab_win_1":{"width":950,"height":680}})";
  auto env = service.env();
  env["XDG_CONFIG_HOME"] = (home.path / "config").string();
  Program p(ZORVA_STUDIO, home.path, env);
  ASSERT_TRUE(eventually([&] { return p.window_shown(); })) << "a main window saved hidden must still open";
  std::string window = p.visible_windows().substr(0, p.visible_windows().find('\n'));
  EXPECT_TRUE(eventually([&] {
    return shell("xdotool getwindowgeometry " + window).find("Geometry: 1000x700") != std::string::npos;
  })) << shell("xdotool getwindowgeometry " + window);
  EXPECT_EQ(p.terminate(), 0);
  std::string saved = read_file(state);
  EXPECT_NE(saved.find("\"main\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"width\": 1000"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("tab_win_1"), std::string::npos) << "windows that are not open are not kept";
}

TEST(HostProgram, SecondStartBringsTheHiddenWindowBack) {
  RunningService service;
  TempDir cwd;
  std::map<std::string, std::string> env = service.env();
  env["ZORVA_APP_ID"] = "com.zorva.sqlstudio.single" + std::to_string(getpid());
  Program first(ZORVA_STUDIO, cwd.path, env);
  ASSERT_TRUE(eventually([&] { return first.window_shown(); })) << first.err();
  std::string window = first.visible_windows().substr(0, first.visible_windows().find('\n'));
  shell(std::string(ZORVA_X11_CLOSE) + " " + window);
  ASSERT_TRUE(eventually([&] { return !first.window_shown(); }));

  TempDir cwd2;
  Program second(ZORVA_STUDIO, cwd2.path, env);
  int status = -1;
  EXPECT_TRUE(eventually([&] { return waitpid(second.pid(), &status, WNOHANG) == second.pid(); }));
  second.forget();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(second.out(), "");  // the first host owns the service: the second one checks and starts nothing
  EXPECT_TRUE(eventually([&] { return first.window_shown(); }));
  EXPECT_EQ(first.terminate(), 0);
}

// Something else on the service's port: the host says so, starts nothing, and the listener receives no
// more than one challenge: never the token, nothing else.
TEST(HostProgram, AForeignListenerOnThePortGetsNothing) {
  RunningService real;  // only for its token file, which the impostor has not got
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::uint16_t port = free_port();
  a.sin_port = htons(port);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(fd, 16);
  std::string received;
  std::atomic<bool> done{false};
  std::thread impostor([&] {
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      int c = accept(fd, nullptr, nullptr);
      timeval tv{1, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buffer[4096];
      ssize_t n;
      while ((n = recv(c, buffer, sizeof buffer, 0)) > 0) received.append(buffer, static_cast<size_t>(n));
      const std::string fake = "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n{\"success\":true,\"proof\":\"00\"}";
      send(c, fake.data(), fake.size(), MSG_NOSIGNAL);
      close(c);
    }
  });
  TempDir cwd;
  Program p(ZORVA_STUDIO, cwd.path,
            {{"ZORVA_SERVICE_PORT", std::to_string(port)}, {"ZORVA_TOKEN_FILE", real.token_file.string()}});
  ASSERT_TRUE(eventually([&] { return p.window_shown(); })) << p.err();
  EXPECT_EQ(p.out(), "");
  EXPECT_EQ(p.err().substr(0, p.err().find('\n') + 1),
            "[ZorvaSQL] A program on http://127.0.0.1:" + std::to_string(port) +
                " did not prove it is the ZorvaSQL service; nothing is sent to it.\n");
  std::this_thread::sleep_for(1500ms);  // the page has loaded and had time to call
  EXPECT_EQ(p.terminate(), 0);
  done = true;
  impostor.join();
  close(fd);
  EXPECT_EQ(received.rfind("GET /api/auth/proof?challenge=", 0), 0u) << received;
  EXPECT_EQ(received.find(std::string(64, 'c')), std::string::npos) << received;
  EXPECT_EQ(received.find("GET /api/auth/proof", 1), std::string::npos) << "one challenge only:\n" << received;
  EXPECT_EQ(received.find("/api/connections"), std::string::npos) << received;
}

TEST(HostProgram, WithoutADisplayItStopsTheServiceItStarted) {
  TempDir dir;
  fs::copy_file(ZORVA_STUDIO, dir.path / "zorvasql-studio");
  fs::copy_file(ZORVA_STUB_BACKEND, dir.path / "zorvasql-backend");
  fs::path record = dir.path / "record.txt";
  Program p(dir.path / "zorvasql-studio", dir.path,
            {{"ZORVA_SERVICE_PORT", std::to_string(free_port())},
             {"ZORVA_STUB_RECORD", record.string()},
             {"DISPLAY", ""},
             {"WAYLAND_DISPLAY", ""}});
  int status = -1;
  ASSERT_TRUE(eventually([&] { return waitpid(p.pid(), &status, WNOHANG) == p.pid(); }));
  p.forget();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(p.err().find("Cannot open the display"), std::string::npos) << p.err();
  std::string rec = read_file(record);
  std::string pid = rec.substr(rec.find("pid=") + 4);
  pid = pid.substr(0, pid.find('\n'));
  EXPECT_NE(p.out().find("Stopping background native backend process (PID: " + pid + ")..."), std::string::npos)
      << p.out();
  EXPECT_TRUE(eventually([&] { return process_gone(std::stoi(pid)); }));
}

TEST(HostProgram, StopSignalDuringTheReadinessWaitStopsTheService) {
  TempDir dir;
  fs::copy_file(ZORVA_STUDIO, dir.path / "zorvasql-studio");
  fs::copy_file(ZORVA_STUB_BACKEND, dir.path / "zorvasql-backend");
  Program p(dir.path / "zorvasql-studio", dir.path,
            {{"ZORVA_SERVICE_PORT", std::to_string(free_port())}, {"ZORVA_STUB_NO_LISTEN", "1"}});
  ASSERT_TRUE(eventually([&] { return p.out().find("spawned successfully") != std::string::npos; })) << p.err();
  std::string out = p.out();
  std::string pid = out.substr(out.find("(PID: ") + 6);
  pid = pid.substr(0, pid.find(')'));
  EXPECT_EQ(p.terminate(), 0);  // the service never answers: the host is still in its readiness wait
  EXPECT_TRUE(p.out().ends_with("[ZorvaSQL] Stopping background native backend process (PID: " + pid + ")...\n"))
      << p.out();
  EXPECT_TRUE(eventually([&] { return process_gone(std::stoi(pid)); }));
}

}  // namespace
