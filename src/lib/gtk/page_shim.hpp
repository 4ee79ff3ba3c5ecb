#pragma once
#include <string>
#include <string_view>

namespace zorva::gtk {
// The script injected at document start into the top frame of every page: the host globals, the page side of
// the bridge and of host events, and the shell's key and drag-region handlers.
std::string page_shim(std::string_view window_label, std::string_view token);
}  // namespace zorva::gtk
