#pragma once
// The HTTP listener on 127.0.0.1. Kept apart so that only the listener's own files include the networking headers.
#include "http/router.h"

#include <cstddef>
#include <string>

namespace zorva {

struct ServerOptions {
  int port = 39808;
  BodyLimits body_limits;
  int max_connections = 64;      // more at once are answered 503 and closed
  int idle_timeout_ms = 60'000;  // a kept-alive connection waiting for its next request
  int read_timeout_ms = 30'000;  // a request whose next bytes do not come, or whose head takes longer
};

// Binds, then serves until SIGTERM or SIGINT; in-flight requests get a few seconds to finish.
// Returns the process exit code (non-zero with a message on stderr when the port cannot be bound).
int run_server(const ServerOptions& options, const Gate& gate, const Router& router);

}  // namespace zorva
