#pragma once
// SSH tunnels for database and Redis profiles: a local port on 127.0.0.1 whose connections are forwarded
// through the SSH host (direct-tcpip) to the profile's server.
#include "common/json.h"

#include <string>

namespace zorva::ssh {

struct Endpoint {
  std::string host;
  int port = 0;
};

// For a profile with `useSsh`: the local endpoint that reaches `remote` through the profile's SSH host.
// Tunnels are kept per SSH login and target and opened again when their SSH connection dropped.
Endpoint local_forward(const Json& profile, const Endpoint& remote);

}  // namespace zorva::ssh
