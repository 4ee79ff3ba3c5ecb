#pragma once
// The connect path: where an engine's server is reached. A profile with `useSsh` gets a local forward
// over its SSH host here, and the engine is handed the plain 127.0.0.1 host and port of that forward;
// no engine knows about SSH.
#include "common/json.h"

#include <string>

namespace zorva {

struct ServerAddress {
  std::string host;  // where the engine connects
  int port = 0;
  bool tunnelled = false;
  std::string remote;  // "host:port" as the profile names the server
  std::string tunnel;  // with a tunnel: the SSH login it runs over (secrets included; never leaves the process)
};

// The profile's `host` (default 127.0.0.1) and `port` (default `default_port`, refused outside
// 1–65535), through the profile's SSH tunnel when it asks for one.
ServerAddress server_address(const Json& profile, int default_port);

// What opens a profile's SSH tunnel: the local end of a forward to `host`:`port` over the profile's SSH
// host, and the SSH login it runs over. The layer that owns SSH installs it once at start
// (api/tunnels.cpp); before then a profile that asks for a tunnel is refused.
struct TunnelEnd {
  std::string host;
  int port = 0;
  std::string login;  // secrets included; never leaves the process
};
using TunnelOpener = TunnelEnd (*)(const Json& profile, const std::string& host, int port);
void set_tunnel_opener(TunnelOpener opener);

}  // namespace zorva
