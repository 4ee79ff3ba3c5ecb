// The POSIX ports against the real system: spawn, probe, big-stack thread.
#include "posix/posix_ports.hpp"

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
#include <map>
#include <sstream>
#include <thread>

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

}  // namespace
}  // namespace zorva
