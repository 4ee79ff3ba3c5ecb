#pragma once
#include <cstring>
#include <string>

namespace zorva {

// The operating system's description of an errno value, as "<text> (os error <n>)".
inline std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace zorva
