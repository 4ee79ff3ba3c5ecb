#include "store/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace zorva {
namespace fs = std::filesystem;

void write_file_atomic(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  const fs::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Cannot write " + temp.string() + ": " + std::strerror(errno));
  size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw std::runtime_error("Cannot write " + temp.string() + ": " + std::strerror(err));
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error("Cannot flush " + temp.string());
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("Cannot replace " + path.string() + ": " + std::strerror(err));
  }
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

Json load_json_store(const fs::path& path, const Json& empty) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return empty;
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  try {
    Json value = parse_json_text(text);
    if (value.type() == empty.type()) return value;
  } catch (const std::exception&) {
  }
  const std::string stamp = std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  fs::path aside = path.string() + ".broken-" + stamp;
  fs::rename(path, aside, ec);
  std::cerr << "zorvasql-backend: " << path.string() << " could not be read; moved aside to " << aside.string()
            << " and started empty" << std::endl;
  return empty;
}

std::string random_id(const std::string& prefix, std::size_t length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 61);
  std::string id = prefix;
  for (std::size_t i = 0; i < length; ++i) id += alphabet[pick(engine)];
  return id;
}

std::string iso_now() {
  // Written digit by digit: this stamps every audit record, so it stays clear of the C library's
  // formatted output and time-zone machinery.
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char out[32] = "0000-00-00T00:00:00.000Z";
  auto digits = [&out](int at, long long value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) out[at + i] = static_cast<char>('0' + value % 10);
  };
  digits(0, static_cast<int>(date.year()), 4);
  digits(5, static_cast<unsigned>(date.month()), 2);
  digits(8, static_cast<unsigned>(date.day()), 2);
  digits(11, time.hours().count(), 2);
  digits(14, time.minutes().count(), 2);
  digits(17, time.seconds().count(), 2);
  digits(20, time.subseconds().count(), 3);
  return std::string(out, 24);
}

}  // namespace zorva
