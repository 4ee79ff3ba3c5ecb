// MongoDB's entry in the engine registry: a document store, its client opened from a profile through
// the MongoDB C driver for each call.
#include "db/engines.h"

namespace zorva {

EngineEntry mongo_engine() {
  EngineEntry e;
  e.id = "mongodb";
  e.aliases = {"mongo"};
  e.label = "MongoDB";
  e.capabilities = static_cast<unsigned>(Capability::Document);
  e.default_port = 27017;
  e.default_database = "admin";
  return e;
}

}  // namespace zorva
