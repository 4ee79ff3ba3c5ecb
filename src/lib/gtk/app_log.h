#pragma once
// The application log: $XDG_STATE_HOME/<identifier>/logs/<name>.log (start, exit, host failures).
#include <cstdio>
#include <string>
#include <string_view>

namespace zorva::gtk {

// A folder of the user's: <base>/<id>/<leaf>.
std::string user_dir(const char* base, const std::string& id, const char* leaf);

class AppLog {
 public:
  AppLog(std::string identifier, std::string name) : identifier_(std::move(identifier)), name_(std::move(name)) {}
  AppLog(const AppLog&) = delete;
  AppLog& operator=(const AppLog&) = delete;
  // One line with a UTC time stamp; the file is opened on first use, and a file that cannot be opened is skipped.
  void write(std::string_view level, std::string_view text);

 private:
  std::string identifier_, name_;
  FILE* file_ = nullptr;
};

}  // namespace zorva::gtk
