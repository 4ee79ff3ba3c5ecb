#pragma once
// The registry's entries, one per engine folder named in the build's engine list (service/engines.cmake):
// each folder's `EngineEntry <folder>_engine()` (db/<folder>/*_engine.cpp) says what its engine is called,
// what its sessions offer and which dialect it speaks; its `void <folder>_attach(EngineEntry&)`
// (*_links.cpp) joins how the sessions open and the engine's monitor and writers. The build writes the
// list that calls them.
#include "db/engine_registry.h"

#include <vector>

namespace zorva {

// The build's engines in the list's order.
std::vector<EngineEntry> listed_engines();

}  // namespace zorva
