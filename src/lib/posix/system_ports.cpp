// The console, the sleeper and the file system as the launcher sees them, and the memory and graphics facts of
// this machine.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "posix_ports.h"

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
