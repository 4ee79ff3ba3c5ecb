// A MongoDB document session opened from a connection profile: its connection string or address
// (through the profile's SSH tunnel when it asks for one), login and authentication database.
#include "db/connect.h"
#include "db/engine_registry.h"
#include "db/mongo/mongo_session.h"

namespace zorva {

std::unique_ptr<DbConnection> open_mongo_profile(const Json& profile, const std::string&) {
  const bool use_ssh = bool_field(profile, "useSsh", false);
  mongo::Target target;
  target.uri = text_field(profile, "uri");
  // A connection string may name several hosts (or an SRV record) that the driver would reach on its own:
  // it cannot be pointed at one local forward without changing what it means.
  if (use_ssh && !target.uri.empty())
    throw BadRequest(
        "A MongoDB connection through SSH cannot use a connection string (URI): "
        "clear the URI and give the host and port as the SSH host sees them");
  const ServerAddress address = server_address(profile, engine_entry("mongodb").default_port);
  target.host = address.host;
  target.port = address.port;
  if (address.tunnelled) target.label = address.remote + " (through SSH)";
  target.user = text_field(profile, "user");
  if (target.user.empty()) target.user = text_field(profile, "username");
  target.password = text_field(profile, "password");
  target.auth_source = text_field(profile, "authSource");
  if (target.auth_source.empty()) target.auth_source = text_field(profile, "database");
  if (target.auth_source.empty()) target.auth_source = "admin";
  target.tls = bool_field(profile, "ssl", false);
  return mongo::Session::open(target);
}

}  // namespace zorva
