#include "db/connect.h"

#include "db/engine.h"
#include "db/engine_registry.h"

#include <atomic>
#include <cstdlib>

namespace zorva {
namespace {

std::atomic<TunnelOpener> tunnel_opener{nullptr};

}  // namespace

void set_tunnel_opener(TunnelOpener opener) { tunnel_opener.store(opener); }

ServerAddress server_address(const Json& profile, int default_port) {
  ServerAddress address;
  address.host = text_field(profile, "host", "127.0.0.1");
  if (address.host.empty()) address.host = "127.0.0.1";
  const std::int64_t port = int_field(profile, "port", default_port);
  if (port <= 0 || port > 65535) throw BadRequest("Port must be between 1 and 65535");
  address.port = static_cast<int>(port);
  address.remote = address.host + ":" + std::to_string(address.port);
  if (bool_field(profile, "useSsh", false)) {  // through a local forward over the profile's SSH host
    const TunnelOpener open = tunnel_opener.load();
    if (!open) throw Unsupported("SSH tunnels are not available in this service build yet");
    const TunnelEnd local = open(profile, address.host, address.port);
    address.host = local.host;
    address.port = local.port;
    address.tunnelled = true;
    address.tunnel = local.login;
  }
  return address;
}

ConnectionSpec connection_spec(const Json& profile) {
  const EngineEntry* engine = &profile_engine(profile);
  require_capability(*engine, Capability::Sql);
  ConnectionSpec spec;
  spec.type = engine->id;
  if (engine->file_based()) {
    spec.file_path = text_field(profile, "filePath");
    if (spec.file_path.empty()) spec.file_path = text_field(profile, "database");
    if (spec.file_path.empty()) throw BadRequest("A " + engine->label + " connection needs a file path");
    if (spec.file_path.rfind("~/", 0) == 0) {
      const char* home = std::getenv("HOME");
      if (home) spec.file_path = std::string(home) + spec.file_path.substr(1);
    }
    return spec;
  }
  const ServerAddress address = server_address(profile, engine->default_port);
  spec.host = address.host;
  spec.port = address.port;
  spec.user = text_field(profile, "user");
  if (spec.user.empty()) spec.user = text_field(profile, "username");
  spec.password = text_field(profile, "password");
  spec.database = text_field(profile, "database");
  spec.ssl = bool_field(profile, "ssl", false);
  spec.remote = address.remote;
  spec.tunnel = address.tunnel;
  return spec;
}

std::unique_ptr<DbConnection> open_connection(const Json& profile, const std::string& database) {
  const EngineEntry& engine = profile_engine(profile);
  if (engine.open) return engine.open(profile, database);
  if (!engine.open_sql) throw DbError(engine.unavailable_kind, engine.unavailable);
  const ConnectionSpec spec = connection_spec(profile);
  if (!database.empty() || engine.database_is_schema) return engine.open_sql(spec, database);
  return engine.open_sql(spec, spec.database);
}

std::unique_ptr<Session> open_session(const ConnectionSpec& spec, const std::string& database) {
  const EngineEntry& engine = engine_entry(spec.type);
  if (!engine.open_sql) throw DbError(engine.unavailable_kind, engine.unavailable);
  return engine.open_sql(spec, database);
}

Json connection_ok(DbConnection& session) {
  const std::string version = session.version();
  Json reply = {{"version", version}};
  // The SQL engines' dialog names the engine itself; the key-value and document stores are named here.
  if (!session.can(Capability::Sql))
    reply["message"] = "Connection OK! (" + engine_entry(session.engine()).label + " " + version + ")";
  return reply;
}

Json test_connection(const Json& profile) {
  Json reply = {{"success", true}};
  reply.update(connection_ok(*open_connection(profile, "")));
  return reply;
}

}  // namespace zorva
