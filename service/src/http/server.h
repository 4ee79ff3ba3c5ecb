#pragma once
// The HTTP listener on 127.0.0.1. Kept apart so that only the listener's own files include the networking headers.
#include "http/router.h"

#include <cstddef>
#include <string>

namespace zorva {

struct ServerOptions {
  int port = 39808;
  BodyLimits body_limits;
  // Open sockets: far more than the page ever opens, so sockets that other programs open and leave
  // idle cannot crowd the page out (each is closed within the head time-out). More are answered 503.
  int max_connections = 1024;
  int max_requests = 64;         // calls that passed the gate and are being read or answered; more get 503
  int head_timeout_ms = 2'000;   // a request head must be complete this long after it began (or after connecting)
  int idle_timeout_ms = 60'000;  // a kept-alive connection of the page waiting for its next request
  int read_timeout_ms = 30'000;  // a body whose next bytes do not come
  // The whole body must arrive within read_timeout_ms plus one second per this many bytes.
  std::size_t body_bytes_per_second = 1024 * 1024;
};

// Binds, then serves until SIGTERM or SIGINT; in-flight requests get a few seconds to finish.
// Returns the process exit code (non-zero with a message on stderr when the port cannot be bound).
int run_server(const ServerOptions& options, const Gate& gate, const Router& router);

}  // namespace zorva
