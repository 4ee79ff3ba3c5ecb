#pragma once
// Server monitor and health advisor calls (monitor.cpp): each engine's queries are its own
// (db/monitor.h, implemented in the engine's folder); what is left here is engine-free.
#include "common/json.h"
#include "db/monitor.h"

#include <cstdint>

namespace zorva::monitor {

// A process id as listed (a number, or text holding one) → a positive integer; anything else is
// refused with a bad request, so the id never reaches SQL as text.
std::int64_t parse_process_id(const Json& value);

}  // namespace zorva::monitor
