// Names and paths of the file browser: a permission word as ls prints it, whether a name is UTF-8, a
// child's path, the base name an upload or download may use (no directory part, no "." or "..", no NUL),
// and a name as part of a ZIP entry's name.
#include "ssh/sftp.h"

#include "common/utf8.h"

namespace zorva::ssh {

std::string mode_text(std::uint32_t p, bool is_dir, bool is_link) {
  std::string out(10, '-');
  out[0] = is_link ? 'l' : (is_dir ? 'd' : '-');
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if (p & (1u << (8 - i))) out[1 + i] = letters[i];
  if (p & 04000) out[3] = (p & 0100) ? 's' : 'S';
  if (p & 02000) out[6] = (p & 0010) ? 's' : 'S';
  if (p & 01000) out[9] = (p & 0001) ? 't' : 'T';
  return out;
}

bool valid_utf8(const std::string& text) { return text::valid_utf8(text); }

std::string child_path(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == "/") return "/" + name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string safe_base_name(const std::string& name) {
  std::string base = name;
  const auto cut = base.find_last_of("/\\");
  if (cut != std::string::npos) base = base.substr(cut + 1);
  if (base.empty() || base == "." || base == "..") throw bad_request("The file name \"" + name + "\" is not allowed");
  if (base.find('\0') != std::string::npos) throw bad_request("The file name holds a NUL character");
  return base;
}

std::string zip_name_part(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '/')
      out += "%2F";
    else if (c == '\\')
      out += "%5C";
    else
      out += c;
  }
  return out;
}

}  // namespace zorva::ssh
