// The connect path's SSH tunnels (db/connect.h): a profile's local forward over its SSH host.
#include "api/routes.h"
#include "db/connect.h"
#include "ssh/ssh_client.h"
#include "ssh/tunnel.h"

namespace zorva {
namespace {

TunnelEnd open_tunnel(const Json& profile, const std::string& host, int port) {
  const ssh::Endpoint local = ssh::local_forward(profile, ssh::Endpoint{host, port});
  return TunnelEnd{local.host, local.port, ssh::target_of(profile).key()};
}

}  // namespace

void install_tunnels() { set_tunnel_opener(open_tunnel); }

}  // namespace zorva
