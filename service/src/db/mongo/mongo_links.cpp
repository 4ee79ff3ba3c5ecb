// How MongoDB sessions open and which of the service's tools serve the engine, joined to its
// registry entry (mongo_engine.cpp).
#include "db/engines.h"

namespace zorva {

// mongo_profile.cpp
std::unique_ptr<DbConnection> open_mongo_profile(const Json& profile, const std::string& database);

void mongo_attach(EngineEntry& entry) { entry.open = open_mongo_profile; }

}  // namespace zorva
