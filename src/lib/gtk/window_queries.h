#pragma once
// The read-only window questions of the plug-in window area (sizes, positions, states, theme).
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "shell_window.h"

namespace zorva::gtk {

// "inner_size", "is_focused", "theme" …; any other question is not supported on this platform.
Result<Json> query_window(const Win& w, std::string_view what);

}  // namespace zorva::gtk
