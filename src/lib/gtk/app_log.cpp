#include "app_log.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace zorva::gtk {

std::string user_dir(const char* base, const std::string& id, const char* leaf) {
  char* p = g_build_filename(base, id.c_str(), leaf, nullptr);
  std::string s(p);
  g_free(p);
  return s;
}

void AppLog::write(std::string_view level, std::string_view text) {
  if (!file_) {
    std::string dir = user_dir(g_get_user_state_dir(), identifier_, "logs");
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string path = dir + "/" + name_ + ".log";
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) return;
  }
  GDateTime* now = g_date_time_new_now_utc();
  gchar* stamp = g_date_time_format_iso8601(now);
  std::fprintf(file_, "%s [%.*s] %.*s\n", stamp, static_cast<int>(level.size()), level.data(),
               static_cast<int>(text.size()), text.data());
  std::fflush(file_);
  g_free(stamp);
  g_date_time_unref(now);
}

}  // namespace zorva::gtk
