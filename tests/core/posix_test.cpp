// The POSIX ports against the real system: spawn, probe, big-stack thread.
#include "posix/posix_ports.h"

#include "fakes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace zorva {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/zorva-posix-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::map<std::string, std::string> wait_for_record(const fs::path& file) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::map<std::string, std::string> rec;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) rec[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return rec;
}

TEST(PosixSpawn, ChildGetsFolderPortHomeAndInheritedEnvironment) {
  TempDir dir;
  fs::copy_file(ZORVA_STUB_BACKEND, dir.path / "zorvasql-backend");
  fs::path record = dir.path / "record.txt";
  setenv("ZORVA_STUB_RECORD", record.c_str(), 1);
  setenv("ZORVA_STUB_NO_LISTEN", "1", 1);
  setenv("PORT", "1", 1);  // replaced for the child, not duplicated
  posix::PosixProcess process;
  SpawnSpec spec{dir.path / "zorvasql-backend", dir.path, {{"PORT", "40123"}, {"HOME", "/home/tester"}}};
  auto child = process.spawn(spec);
  unsetenv("ZORVA_STUB_RECORD");
  unsetenv("ZORVA_STUB_NO_LISTEN");
  unsetenv("PORT");
  ASSERT_TRUE(child) << child.error();
  auto rec = wait_for_record(record);
  EXPECT_EQ(rec["cwd"], dir.path.string());
  EXPECT_EQ(rec["PORT"], "40123");
  EXPECT_EQ(rec["HOME"], "/home/tester");
  EXPECT_EQ(rec["pid"], std::to_string(child->pid));
  long pid = child->pid;
  process.kill(*child);
  int status = 0;
  ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The service check runs beside GTK's start, which changes the live environment: with the environment taken at
// start, the check reads and the service inherits that one, not what the live environment became since.
TEST(PosixSpawn, AnEnvironmentTakenAtStartIsTheOneUsed) {
  TempDir dir;
  fs::copy_file(ZORVA_STUB_BACKEND, dir.path / "zorvasql-backend");
  fs::path record = dir.path / "record.txt";
  setenv("ZORVA_STUB_RECORD", record.c_str(), 1);
  setenv("ZORVA_STUB_NO_LISTEN", "1", 1);
  setenv("ZORVA_TOKEN_FILE", "/at/start.token", 1);
  const std::vector<std::string> at_start = posix::environment_now();
  unsetenv("ZORVA_STUB_RECORD");
  setenv("ZORVA_TOKEN_FILE", "/changed/later.token", 1);

  posix::RealEnvironment env(at_start);
  EXPECT_EQ(env.get("ZORVA_TOKEN_FILE"), "/at/start.token");
  EXPECT_EQ(env.get("ZORVA_STUB_RECORD"), record.string());
  EXPECT_EQ(env.get("ZORVA_TOKEN"), std::nullopt);  // a prefix of a name is not the name
  EXPECT_EQ(env.get("ZORVA_NOT_SET_ANYWHERE"), std::nullopt);
  EXPECT_EQ(posix::RealEnvironment().get("ZORVA_TOKEN_FILE"), "/changed/later.token");

  posix::PosixProcess process(at_start);
  auto child = process.spawn(SpawnSpec{dir.path / "zorvasql-backend", dir.path, {{"PORT", "40124"}}});
  unsetenv("ZORVA_STUB_NO_LISTEN");
  unsetenv("ZORVA_TOKEN_FILE");
  ASSERT_TRUE(child) << child.error();
  auto rec = wait_for_record(record);
  EXPECT_EQ(rec["ZORVA_TOKEN_FILE"], "/at/start.token");
  EXPECT_EQ(rec["PORT"], "40124");
  long pid = child->pid;
  process.kill(*child);
  waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

TEST(PosixSpawn, FailuresCarryTheSystemText) {
  TempDir dir;
  fs::create_directory(dir.path / "zorvasql-backend");
  fs::path script = dir.path / "zorvasql-backend-darwin-universal";
  std::ofstream(script) << "\x7f\x45\x4c\x46 not really a program";
  fs::permissions(script, fs::perms::owner_all);
  posix::PosixProcess process;
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {dir.path / "zorvasql-backend", "Permission denied (os error 13)"},
      {script, "Exec format error (os error 8)"},
      {dir.path / "missing", "No such file or directory (os error 2)"},
  };
  for (const auto& [program, text] : cases) {
    auto r = process.spawn(SpawnSpec{program, dir.path, {}});
    ASSERT_FALSE(r) << program;
    EXPECT_EQ(r.error(), text);
  }
}

// The process listening on a port is found through /proc and stopped through its pidfd; a port that is
// only bound, or free, has no listener.
TEST(PosixProbe, ListenerAndClosedPort) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::uint16_t port = ntohs(a.sin_port);
  posix::TcpProber prober;
  EXPECT_FALSE(prober.probe(Endpoint{"127.0.0.1", port}, std::chrono::milliseconds(250)));  // bound, not listening
  ASSERT_EQ(listen(fd, 4), 0);
  EXPECT_TRUE(prober.probe(Endpoint{"127.0.0.1", port}, std::chrono::milliseconds(250)));
  close(fd);
  EXPECT_FALSE(prober.probe(Endpoint{"127.0.0.1", port}, std::chrono::milliseconds(250)));
  EXPECT_FALSE(prober.probe(Endpoint{"not an address", port}, std::chrono::milliseconds(250)));
}

TEST(PosixTokenFile, WhereTheTokenLives) {
  TempDir dir;
  const fs::path runtime = dir.path / "runtime", open_runtime = dir.path / "open";
  fs::create_directories(runtime);
  fs::create_directories(open_runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  fs::permissions(open_runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"named file", {{"ZORVA_TOKEN_FILE", "/x/t"}, {"XDG_RUNTIME_DIR", runtime.string()}}, "/x/t"},
      {"private runtime folder",
       {{"XDG_RUNTIME_DIR", runtime.string()}},
       runtime / "zorvasql-studio/service-41000.token"},
      {"runtime folder others may enter: the data folder",
       {{"XDG_RUNTIME_DIR", open_runtime.string()}, {"XDG_DATA_HOME", "/d"}},
       "/d/com.zorva.sqlstudio/service-41000.token"},
      {"no runtime folder", {{"HOME", "/home/ana"}}, "/home/ana/.local/share/com.zorva.sqlstudio/service-41000.token"},
      {"relative data home ignored",
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "rel"}},
       "/home/ana/.local/share/com.zorva.sqlstudio/service-41000.token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEnv env;
    env.vars = c.env;
    EXPECT_EQ(posix::PrivateTokenFile(env, 41000).path(), c.expected);
  }
}

// Only one holder at a time, whether the other one is this process or another; the lock goes with its
// holder, however that ends, and a program the holder starts (the service) never keeps it.
TEST(PosixInstanceLock, OneHolderAndItGoesWithTheHolder) {
  using State = posix::InstanceLock::State;
  TempDir dir;
  const Path path = posix::instance_lock_path(dir.path / "run" / "service-39808.token", "com.zorva.sqlstudio");
  EXPECT_EQ(path, dir.path / "run" / "host-com.zorva.sqlstudio.lock");
  const fs::path lingering = dir.path / "lingering.sh";
  std::ofstream(lingering) << "#!/bin/sh\nexec sleep 60\n";
  fs::permissions(lingering, fs::perms::owner_all);
  posix::PosixProcess process;
  std::optional<Child> started;
  {
    posix::InstanceLock first(path);
    ASSERT_EQ(first.try_take(), State::Held);  // its folder is made, this user's only
    EXPECT_EQ(fs::status(path.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(first.try_take(), State::Held);
    posix::InstanceLock second(path);
    EXPECT_EQ(second.try_take(), State::HeldElsewhere);
    EXPECT_FALSE(second.held());
    // A program started while the lock is held outlives the holder without keeping the lock.
    auto child = process.spawn(SpawnSpec{lingering, std::nullopt, {}});
    ASSERT_TRUE(child) << child.error();
    started = *child;
  }
  {
    posix::InstanceLock again(path);
    EXPECT_EQ(again.try_take(), State::Held);
  }
  ASSERT_EQ(kill(static_cast<pid_t>(started->pid), 0), 0) << "the started program is still running";
  kill(static_cast<pid_t>(started->pid), SIGKILL);
  waitpid(static_cast<pid_t>(started->pid), nullptr, 0);
  // Another process holds it until it is killed.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    posix::InstanceLock mine(path);
    const char c = mine.try_take() == State::Held ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  posix::InstanceLock waiting(path);
  EXPECT_EQ(waiting.try_take(), State::HeldElsewhere);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(waiting.try_take(), State::Held);
  close(ready[0]);
  close(ready[1]);
  // No place for the lock: the caller goes on as if it held it.
  posix::InstanceLock nowhere(Path("/proc/zorva-no-such-folder/host.lock"));
  EXPECT_EQ(nowhere.try_take(), State::Unavailable);
}

TEST(PosixTokenFile, FreshTokenInAnOwnerOnlyFileAndOnlySoundFilesAreRead) {
  TempDir dir;
  test::FakeEnv env;
  env.vars["ZORVA_TOKEN_FILE"] = (dir.path / "sub" / "service.token").string();
  posix::PrivateTokenFile tokens(env, 39808);
  auto first = tokens.create();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(fs::status(tokens.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(tokens.path().parent_path()).permissions(), fs::perms::owner_all);
  ASSERT_TRUE(tokens.read());
  EXPECT_EQ(*tokens.read(), *first);
  auto second = tokens.create();
  EXPECT_NE(*second, *first);  // a new token on every start
  EXPECT_EQ(*tokens.read(), *second);

  struct Bad {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Bad> bad = {
      {"readable by others",
       [](const fs::path& f) { fs::permissions(f, fs::perms::others_read, fs::perm_options::add); }},
      {"not a token", [](const fs::path& f) { std::ofstream(f) << "hello\n"; }},
      {"a link to a token file",
       [&](const fs::path& f) {
         fs::path real = dir.path / "real.token";
         fs::copy_file(f, real, fs::copy_options::overwrite_existing);
         fs::remove(f);
         fs::create_symlink(real, f);
       }},
      {"missing", [](const fs::path& f) { fs::remove(f); }},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(tokens.create());
    b.make(tokens.path());
    EXPECT_FALSE(tokens.read());
  }
}

TEST(PosixProbe, HttpGetReadsTheBodyOfA200ReplyOnly) {
  TempDir dir;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  listen(fd, 8);
  const std::uint16_t port = ntohs(a.sin_port);
  const std::vector<std::string> replies = {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
                                            "HTTP/1.1 401 Unauthorized\r\n\r\n{}", ""};
  std::string seen;
  std::thread server([&] {
    for (const auto& reply : replies) {
      int c = accept(fd, nullptr, nullptr);
      char buffer[1024];
      ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (seen.empty() && n > 0) seen.assign(buffer, static_cast<size_t>(n));
      if (reply.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // never answers in time
      else
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  });
  posix::TcpProber prober;
  const Endpoint at{"127.0.0.1", port};
  auto ok = prober.get(at, "/api/auth/proof?challenge=ab", std::chrono::milliseconds(2000));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, "body");
  EXPECT_EQ(seen, "GET /api/auth/proof?challenge=ab HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n");
  EXPECT_FALSE(prober.get(at, "/x", std::chrono::milliseconds(2000)));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(prober.get(at, "/x", std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(650));
  server.join();
  close(fd);
}

TEST(PosixThread, ContextThreadHasAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = "";
  bool started = posix::run_on_big_stack("context-create", [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(started);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "context-create");
}

// Decides whether pages are painted on the CPU: only a render node means a graphics processor can draw.
TEST(PosixRenderNode, OnlyARenderNodeCountsAsAGraphicsProcessor) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // created inside the folder; "" = no folder at all
    bool gpu;
  };
  const Case cases[] = {
      {"no DRM folder (virtual machine, container)", {""}, false},
      {"empty folder", {}, false},
      {"display card only, no render node", {"card0", "by-path"}, false},
      {"card and render node", {"card0", "renderD128"}, true},
      {"render node only", {"renderD129"}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path dri = dir.path / "dri";
    if (c.entries.empty() || !c.entries.front().empty()) fs::create_directory(dri);
    for (const auto& e : c.entries)
      if (!e.empty()) std::ofstream(dri / e) << "";
    EXPECT_EQ(posix::has_gpu_render_node(dri.string()), c.gpu) << c.what;
  }
}

}  // namespace
}  // namespace zorva
