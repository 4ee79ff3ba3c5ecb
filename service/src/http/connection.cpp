// One connection's requests, read within their limits: its head within the read time-out, its body no
// larger than the call's limit (a larger one is answered 413 unread), and an idle connection closed
// quietly. Each request passes the gate before its call runs; a WebSocket upgrade passes the same checks.
#include "http/request_head.h"
#include "http/server_parts.h"
#include "http/timed_reader.h"

#include <boost/beast/websocket.hpp>

#include <poll.h>

#include <chrono>
#include <limits>
#include <string>

namespace zorva::server_parts {
namespace {

namespace websocket = beast::websocket;

std::string mib(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

HttpResponse failure_reply(int status, const std::string& message) {
  HttpResponse reply;
  reply.status = status;
  reply.body = dump_json(failure(message));
  return reply;
}

void serve_connection(tcp::socket socket, const ServerOptions& options, const Gate& gate, const Router& router) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  TimedReader reader(socket);
  // Each reply goes out in one write: nothing is gained by holding back its last segment.
  socket.set_option(tcp::no_delay(true), ec);
  ec = {};
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // the call's own limit is set once its head is read
    // Between requests the connection may stay idle a while; once a request has begun, its head must
    // arrive within the read time-out.
    if (buffer.size() == 0) {
      pollfd p{socket.native_handle(), POLLIN, 0};
      int n;
      do n = ::poll(&p, 1, options.idle_timeout_ms);
      while (n < 0 && errno == EINTR);
      if (n == 0) break;  // idle: close quietly
    }
    reader.wait_at_most(options.read_timeout_ms,
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.read_timeout_ms));
    http::read_header(reader, buffer, parser, ec);
    reader.wait_at_most(options.read_timeout_ms);
    if (!ec) {
      const auto& head = parser.get();
      const std::size_t limit =
          options.body_limits.for_target(std::string(head.method_string()), std::string(head.target()));
      const auto length = parser.content_length();
      if (length && *length > limit) {
        ec = http::error::body_limit;
        parser.body_limit(limit);
      } else {
        parser.body_limit(limit);
        http::read(reader, buffer, parser, ec);
      }
      if (ec == http::error::body_limit) {
        // The rest of the body is not read: answer and close.
        send(socket, failure_reply(413, "Request body is larger than the limit of " + mib(limit) + " for this call"),
             11, false, ec);
        break;
      }
    }
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) break;
    if (ec == asio::error::timed_out) {
      send(socket, failure_reply(408, "The request did not arrive in time"), 11, false, ec);
      break;
    }
    if (ec) {
      send(socket, failure_reply(400, "Malformed HTTP request: " + ec.message()), 11, false, ec);
      break;
    }
    auto& message = parser.get();
    HttpRequest request = request_head(message);
    request.body = std::move(message.body());
    const int fd = socket.native_handle();
    request.client_gone = [fd] {
      pollfd p{fd, POLLRDHUP, 0};
      return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    };
    if (websocket::is_upgrade(message)) {
      // The same checks as every call, on the upgrade itself.
      HttpResponse refusal;
      const WsOpener* opener = nullptr;
      if (!request.has_host || !gate.host_allowed(request.host))
        refusal = failure_reply(403, "Host not allowed");
      else if (request.has_origin && !gate.origin_allowed(request.origin))
        refusal = failure_reply(403, "Origin not allowed");
      else if (auto why = gate.token_refusal(request); !why.empty())
        refusal = failure_reply(401, why);
      else if (request.path.rfind("/api/", 0) != 0 || !(opener = router.websocket(request.path.substr(4))))
        refusal = failure_reply(404, "No WebSocket at " + request.path);
      if (!opener) {
        send(socket, refusal, message.version(), false, ec);
        break;
      }
      serve_websocket(socket, message, *opener, request);  // long-lived: not counted as a call in flight
      return;
    }
    const bool keep_alive = message.keep_alive() && !g_stopping;
    const unsigned version = message.version();
    HttpResponse reply;
    ++g_active;
    try {
      reply = gate.handle(request, router);
    } catch (const std::exception& error) {
      reply = failure_reply(500, error.what());
    }
    --g_active;
    const bool streamed = static_cast<bool>(reply.stream);
    send(socket, std::move(reply), version, keep_alive, ec);
    if (ec || !keep_alive || streamed) break;
  }
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void refuse_connection(tcp::socket socket) {
  beast::error_code ec;
  send(socket, failure_reply(503, "The service has too many open connections; try again"), 11, false, ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace zorva::server_parts
