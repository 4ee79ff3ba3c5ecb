// A Redis key-value session opened from a connection profile: its address (through the profile's SSH
// tunnel when it asks for one), login and database index.
#include "db/connect.h"
#include "db/engine_registry.h"
#include "db/redis/redis_session.h"

#include <cstdlib>

namespace zorva {
namespace {

// The database index a call names ("" = the profile's default, "0" … "15").
int database_index(const Json& profile, const std::string& requested) {
  if (!requested.empty()) {
    char* end = nullptr;
    const long long db = std::strtoll(requested.c_str(), &end, 10);
    if (*end != '\0' || db < 0 || db > 1000000) throw BadRequest("Database index " + requested + " is out of range");
    return static_cast<int>(db);
  }
  const std::string database = text_field(profile, "database");
  const auto digits = database.find_first_not_of("0123456789");
  if (database.empty()) return 0;
  if (digits != std::string::npos || database.size() > 6)
    throw BadRequest("Default DB index must be a number (0 - 15), not '" + database + "'");
  return std::stoi(database);
}

}  // namespace

std::unique_ptr<DbConnection> open_redis_profile(const Json& profile, const std::string& database) {
  // Never fall back to plain text when the profile asks for TLS: the password would travel in clear.
  if (bool_field(profile, "ssl", false)) throw Unsupported("TLS to Redis is not available in this service build yet");
  redis::Target target;
  const ServerAddress address = server_address(profile, engine_entry("redis").default_port);
  target.host = address.host;
  target.port = address.port;
  target.user = text_field(profile, "user");
  if (target.user.empty()) target.user = text_field(profile, "username");
  target.password = text_field(profile, "password");
  target.db = database_index(profile, database);
  return redis::Session::open(target);
}

}  // namespace zorva
