// How Redis sessions open and which of the service's tools serve the engine, joined to its
// registry entry (redis_engine.cpp).
#include "db/engines.h"

namespace zorva {

// redis_profile.cpp
std::unique_ptr<DbConnection> open_redis_profile(const Json& profile, const std::string& database);

void redis_attach(EngineEntry& entry) { entry.open = open_redis_profile; }

}  // namespace zorva
