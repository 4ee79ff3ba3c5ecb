#include "db/engine_registry.h"

#include "db/engines.h"

#include <algorithm>

namespace zorva {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// An engine profiles may name that has no sessions in this build.
EngineEntry unavailable_engine(std::string id, std::vector<std::string> aliases, std::string label, int port,
                               std::string database, std::string why) {
  EngineEntry e;
  e.id = std::move(id);
  e.aliases = std::move(aliases);
  e.label = std::move(label);
  e.default_port = port;
  e.default_database = std::move(database);
  e.unavailable_kind = DbError::Kind::Unsupported;
  e.unavailable = std::move(why);
  return e;
}

std::vector<EngineEntry> make_engines() {
  std::vector<EngineEntry> list = listed_engines();
  list.push_back(unavailable_engine("mssql", {"sqlserver"}, "SQL Server", 1433, "master",
                                    "SQL Server is not supported by this service build"));
  return list;
}

// What a call needs, as the refusal names it.
const char* needs(Capability capability) {
  switch (capability) {
    case Capability::Sql:
      return "it runs SQL, which this engine does not";
    case Capability::KeyValue:
      return "it reads and writes keys of a key-value store";
    case Capability::Document:
      return "it reads and writes documents of a document store";
  }
  return "";
}

}  // namespace

const std::vector<EngineEntry>& engines() {
  static const std::vector<EngineEntry> list = make_engines();
  return list;
}

const EngineEntry& front_end_engine() {
  for (const auto& engine : engines())
    if (engine.front_end_form) return engine;
  throw Unsupported("No engine reads the front end's SQL as it is written");
}

const EngineEntry* find_engine(std::string_view type) {
  const std::string name = lowered(type);
  for (const auto& engine : engines())
    if (engine.id == name || std::find(engine.aliases.begin(), engine.aliases.end(), name) != engine.aliases.end())
      return &engine;
  return nullptr;
}

const EngineEntry& engine_entry(std::string_view id) {
  for (const auto& engine : engines())
    if (engine.id == id) return engine;
  throw Unsupported("Unknown engine: " + std::string(id));
}

std::string engine_id(std::string_view type) {
  const EngineEntry* engine = find_engine(type);
  return engine ? engine->id : lowered(type);
}

const EngineEntry& profile_engine(const Json& profile) {
  if (!profile.is_object()) throw BadRequest("A connection profile (JSON object) is required");
  const std::string type = text_field(profile, "type");
  const EngineEntry* engine = find_engine(type);
  if (engine) return *engine;
  if (type.empty()) throw BadRequest("The connection profile has no engine type");
  throw BadRequest("Unknown connection type: " + engine_id(type));
}

void require_capability(const EngineEntry& engine, Capability capability) {
  if (engine.can(capability)) return;
  if (engine.capabilities == 0) throw DbError(engine.unavailable_kind, engine.unavailable);
  throw BadRequest("This call is not available for a " + engine.label + " connection: " + needs(capability));
}

}  // namespace zorva
