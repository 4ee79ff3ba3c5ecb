#pragma once
// A second launch handed over its command line to this (the running) instance.
#include <string>
#include <vector>

#include "core/intake/open_file_intake.h"
#include "core/ports.h"

namespace zorva {

// Brings window "main" forward (shown, restored, focused; errors ignored), then looks for a .sql argument in
// the received arguments — against this process's own working folder, the received one is not used — adds it
// to the recent documents and, when it reads as UTF-8, sends "zorva:open-sql-file" to every window.
void handle_second_instance(const std::vector<std::string>& argv, const std::string& cwd, WindowPort& windows,
                            RecentDocs& recent, EventSink& events, const PathExists& exists = stat_exists);

}  // namespace zorva
