#pragma once
// What every engine's session offers, whatever the engine stores: its id, the server's version, its
// databases, the reset between requests, whether a cached session may serve again, and the capability
// interfaces it implements (a SQL session, a key-value session, a document session).
// Header-only and free of the service's other code, so that every engine library can build on it.
#include <nlohmann/json.hpp>

#include <string>

namespace zorva {

enum class Capability : unsigned {
  Sql = 1u << 0,       // SqlSession (db/engine.h)
  KeyValue = 1u << 1,  // KeyValueSession (db/key_value.h)
  Document = 1u << 2,  // DocumentSession (db/document.h)
};

class DbConnection {
 public:
  virtual ~DbConnection() = default;
  virtual std::string engine() const = 0;  // the engine registry's id: "sqlite", "mysql", "redis", …
  virtual std::string version() = 0;
  virtual nlohmann::ordered_json databases() = 0;  // the names (Redis: the indexes) a user can open
  // After every request: roll back what is open and restore the session's settings. Throws when the
  // session cannot be reused.
  virtual void reset() {}
  // Whether a cached session may serve another request.
  virtual bool usable() const { return true; }
  virtual unsigned capabilities() const = 0;
  bool can(Capability capability) const { return (capabilities() & static_cast<unsigned>(capability)) != 0; }
};

}  // namespace zorva
