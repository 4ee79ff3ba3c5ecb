#pragma once
// The terminal: an interactive shell on a PTY channel, joined to the page's WebSocket.
#include "http/types.h"
#include "ssh/ssh_client.h"

#include <memory>

namespace zorva::ssh {

// Opens the shell with the given size. Throws ApiError (shown in the terminal) when it cannot.
std::unique_ptr<WsPeer> open_terminal(const Target& target, KnownHosts& known_hosts, int cols, int rows);

}  // namespace zorva::ssh
