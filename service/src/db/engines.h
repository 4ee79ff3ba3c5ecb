#pragma once
// The registry's entries, one per engine folder (db/<engine>/<engine>_engine.cpp): each folder says
// what its engine is called, what its sessions offer and how they open. The registry lists them.
#include "db/engine_registry.h"

namespace zorva {

EngineEntry sqlite_engine();
EngineEntry mysql_engine();
EngineEntry postgres_engine();
EngineEntry redis_engine();
EngineEntry mongo_engine();

}  // namespace zorva
