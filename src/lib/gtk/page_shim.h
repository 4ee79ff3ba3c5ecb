#pragma once
#include <string>
#include <string_view>

namespace zorva::gtk {
// The script injected at document start into the top frame of every page: the host globals, the page side of
// the bridge and of host events, and the shell's key and drag-region handlers.
// `service` is {token, error} for window.__ZORVA_SERVICE__, given only to pages of the app's own origin.
std::string page_shim(std::string_view window_label, std::string_view token, std::string_view service_token = "",
                      std::string_view service_error = "");
}  // namespace zorva::gtk
