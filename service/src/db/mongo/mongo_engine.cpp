// MongoDB's entry in the engine registry: a document store, its client opened from a profile through
// the MongoDB C driver for each call.
#include "db/engines.h"

namespace zorva {

// mongo_profile.cpp
std::unique_ptr<DbConnection> open_mongo_profile(const Json& profile, const std::string& database);

EngineEntry mongo_engine() {
  EngineEntry e;
  e.id = "mongodb";
  e.aliases = {"mongo"};
  e.label = "MongoDB";
  e.capabilities = static_cast<unsigned>(Capability::Document);
  e.default_port = 27017;
  e.default_database = "admin";
  e.open = open_mongo_profile;
  return e;
}

}  // namespace zorva
