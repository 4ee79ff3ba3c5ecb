#pragma once
// The HTTP listener on 127.0.0.1. Kept apart so that only server.cpp includes the networking headers.
#include "http/router.h"

#include <cstddef>
#include <string>

namespace zorva {

struct ServerOptions {
  int port = 39808;
  std::size_t body_limit = 512ull * 1024 * 1024;
};

// Binds, then serves until SIGTERM or SIGINT; in-flight requests get a few seconds to finish.
// Returns the process exit code (non-zero with a message on stderr when the port cannot be bound).
int run_server(const ServerOptions& options, const Gate& gate, const Router& router);

}  // namespace zorva
