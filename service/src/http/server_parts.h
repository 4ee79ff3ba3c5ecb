#pragma once
// The listener's pieces (http/ only): reading a connection's requests within their limits, writing
// replies, and the WebSocket bridge. Only these files and server.cpp include Boost.Beast/Asio.
#include "http/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <string>

namespace zorva::server_parts {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Calls being answered now (the listener waits for them when it stops), and whether it is stopping
// (a connection then takes no further request).
extern std::atomic<int> g_active;
extern std::atomic<bool> g_stopping;

// Sockets whose calls have not yet passed the gate, oldest first. At the socket cap the listener ends the
// oldest of them to take a new one, so sockets that never send a call cannot keep the page out; a socket
// leaves the list once a call with the token arrives on it, or before it is closed.
class PendingSocket {
 public:
  explicit PendingSocket(int fd);
  ~PendingSocket() { admitted(); }
  PendingSocket(const PendingSocket&) = delete;
  PendingSocket& operator=(const PendingSocket&) = delete;
  void admitted();
  // Shuts the oldest pending socket down (its thread then sees the end and closes it); false when none.
  static bool end_oldest();

 private:
  int fd_;
  bool listed_ = true;
};

HttpResponse failure_reply(int status, const std::string& message);

// Writes a reply: a streamed body chunked as it is made; a small body in one write; a large body or
// one in pieces as its head and pieces, sliced but never copied.
void send(tcp::socket& socket, HttpResponse reply, unsigned version, bool keep_alive, beast::error_code& ec);

// Takes over the socket of an upgrade request that passed the gate and bridges it to the peer the
// opener makes, until either side ends.
void serve_websocket(tcp::socket& socket, http::request<http::string_body>& message, const WsOpener& opener,
                     const HttpRequest& request);

// Reads and answers the connection's requests until it closes, idles out or fails.
void serve_connection(tcp::socket socket, const ServerOptions& options, const Gate& gate, const Router& router);
// Over the cap: one short answer, then the connection is closed.
void refuse_connection(tcp::socket socket);

}  // namespace zorva::server_parts
