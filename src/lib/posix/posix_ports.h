#pragma once
// POSIX implementations of the start-up ports.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ports.h"

namespace zorva::posix {

class StdConsole final : public Console {
 public:
  void out(std::string_view line) override;
  void err(std::string_view line) override;
};

class RealSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds d) override;
};

class TcpProber final : public Prober {
 public:
  bool probe(const Endpoint& at, std::chrono::milliseconds timeout) override;
  Result<std::string> get(const Endpoint& at, std::string_view target, std::chrono::milliseconds timeout) override;
};

// The token file: ZORVA_TOKEN_FILE when set; else $XDG_RUNTIME_DIR/zorvasql-studio/service-<port>.token
// when that folder is this user's private one; else the data folder
// ($XDG_DATA_HOME or ~/.local/share)/com.zorva.sqlstudio/service-<port>.token.
class PrivateTokenFile final : public TokenFile {
 public:
  PrivateTokenFile(EnvironmentPort& env, std::uint16_t port);
  Path path() override { return path_; }
  Result<std::string> create() override;
  Result<std::string> read() override;

 private:
  Path path_;
};

// A per-user lock that only the first running host of an application holds: taken before the service token is
// written or the service started, and held until the process ends, however it ends (the kernel lets go of it).
class InstanceLock {
 public:
  enum class State { Held, HeldElsewhere, Unavailable };
  explicit InstanceLock(Path path) : path_(std::move(path)) {}
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Never waits. Unavailable: the lock file cannot be made (no private folder for it).
  State try_take();
  bool held() const { return fd_ >= 0; }

 private:
  Path path_;
  int fd_ = -1;
};

// The lock of application `app_id`, in the folder of the service token (`token_file`).
Path instance_lock_path(const Path& token_file, const std::string& app_id);

class RealFileSystem final : public FileSystem {
 public:
  bool exists(const Path& p) override;
  std::optional<Path> canonical(const Path& p) override;
  std::optional<Path> self_exe() override;
};

// The environment as it is now, as "NAME=value" texts.
std::vector<std::string> environment_now();

class RealEnvironment final : public EnvironmentPort {
 public:
  RealEnvironment() = default;
  // Answers from `fixed` (see environment_now) instead of the live environment: for a thread that runs while
  // the UI thread may change the live one (GTK and WebKit set and unset variables as they start).
  explicit RealEnvironment(std::vector<std::string> fixed) : fixed_(std::move(fixed)) {}
  std::optional<std::string> get(const std::string& name) override;

 private:
  std::optional<std::vector<std::string>> fixed_;
};

class PosixProcess final : public ProcessApi {
 public:
  PosixProcess() = default;
  // Children inherit `fixed` (see environment_now) instead of the live environment, as RealEnvironment above.
  explicit PosixProcess(std::vector<std::string> fixed) : fixed_(std::move(fixed)) {}
  Result<Child> spawn(const SpawnSpec& spec) override;
  void kill(Child& child) override;

 private:
  std::optional<std::vector<std::string>> fixed_;
};

// "{strerror} (os error {n})"
std::string os_error_text(int err);

// Until the event loop takes over, SIGTERM, SIGINT and SIGHUP only note that the program should stop, so that
// start-up can stop the service it already started instead of dying and leaving it behind.
void note_stop_signals();
bool stop_signal_noted();

// Runs fn on a thread with an 8 MiB stack and waits for it. False when the thread could not be created.
bool run_on_big_stack(const char* thread_name, std::function<void()> fn);

// Lets the kernel take back the resident pages of this program's read-only data that lie wholly inside
// [begin, begin + size): they stop counting towards this process's memory and come back from the program file
// when read again. Only for data that is never written (a written page would lose what was written).
void drop_read_only_pages(const void* begin, std::size_t size);
// Gives the C library's free heap memory back to the kernel.
void return_free_heap();

// True when the folder of DRM devices (/dev/dri) holds a render node ("renderD…"): only then can a graphics
// processor draw for this user. Without one, OpenGL is Mesa's software rasteriser, which paints pages more
// slowly and with far more memory than plain CPU painting does.
bool has_gpu_render_node(const std::string& dri_dir = "/dev/dri");

}  // namespace zorva::posix
