// Redis' entry in the engine registry: a key-value store, its session opened from a profile (connect,
// AUTH, SELECT) for each call.
#include "db/engines.h"

namespace zorva {

EngineEntry redis_engine() {
  EngineEntry e;
  e.id = "redis";
  e.label = "Redis";
  e.capabilities = static_cast<unsigned>(Capability::KeyValue);
  e.default_port = 6379;
  e.default_database = "0";
  return e;
}

}  // namespace zorva
