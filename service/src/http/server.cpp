#include "http/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace zorva {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::atomic<int> g_active{0};
std::atomic<bool> g_stopping{false};

void send(tcp::socket& socket, const HttpResponse& reply, unsigned version, bool keep_alive, beast::error_code& ec) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  response.set(http::field::server, "zorvasql-backend");
  if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
  response.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : reply.headers) response.insert(name, value);
  response.body() = reply.body;
  response.keep_alive(keep_alive);
  response.prepare_payload();
  http::write(socket, response, ec);
}

void serve_connection(tcp::socket socket, const ServerOptions& options, const Gate& gate, const Router& router) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(options.body_limit);
    parser.header_limit(64 * 1024);
    http::read(socket, buffer, parser, ec);
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) break;
    if (ec == http::error::body_limit) {
      // The rest of the body is not read: answer and close.
      HttpResponse reply;
      reply.status = 413;
      reply.body = dump_json(failure("Request body is larger than the limit of " +
                                     std::to_string(options.body_limit / (1024 * 1024)) + " MiB"));
      send(socket, reply, 11, false, ec);
      break;
    }
    if (ec) {
      HttpResponse reply;
      reply.status = 400;
      reply.body = dump_json(failure("Malformed HTTP request: " + ec.message()));
      send(socket, reply, 11, false, ec);
      break;
    }
    auto& message = parser.get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    parse_target(request.target, request.path, request.query);
    if (auto it = message.find(http::field::origin); it != message.end()) {
      request.has_origin = true;
      request.origin = std::string(it->value());
    }
    if (auto it = message.find(http::field::host); it != message.end()) {
      request.has_host = true;
      request.host = std::string(it->value());
    }
    request.body = std::move(message.body());
    const bool keep_alive = message.keep_alive() && !g_stopping;
    const unsigned version = message.version();
    HttpResponse reply;
    ++g_active;
    try {
      reply = gate.handle(request, router);
    } catch (const std::exception& error) {
      reply.status = 500;
      reply.body = dump_json(failure(error.what()));
    }
    --g_active;
    send(socket, reply, version, keep_alive, ec);
    if (ec || !keep_alive) break;
  }
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

int run_server(const ServerOptions& options, const Gate& gate, const Router& router) {
  // SIGTERM and SIGINT are taken by a waiting thread, never by an asynchronous handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  asio::io_context io;
  tcp::acceptor acceptor(io);
  beast::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(options.port));
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << "zorvasql-backend: cannot listen on 127.0.0.1:" << options.port << ": " << ec.message()
              << (ec == asio::error::address_in_use ? " (another program already uses this port; set PORT to choose another)" : "")
              << std::endl;
    return 2;
  }
  std::cout << "zorvasql-backend listening on http://127.0.0.1:" << options.port << "/api" << std::endl;

  std::thread acceptor_thread([&] {
    for (;;) {
      tcp::socket socket(io);
      beast::error_code accept_error;
      acceptor.accept(socket, accept_error);
      if (g_stopping) break;
      if (accept_error) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::thread(serve_connection, std::move(socket), std::cref(options), std::cref(gate), std::cref(router)).detach();
    }
  });

  int received = 0;
  sigwait(&signals, &received);
  g_stopping = true;
  std::cout << "zorvasql-backend stopping (" << (received == SIGTERM ? "SIGTERM" : "SIGINT") << ")" << std::endl;
  // Wake the accepting thread, then close the listener.
  {
    tcp::socket poke(io);
    beast::error_code ignored;
    poke.connect(endpoint, ignored);
  }
  acceptor_thread.join();
  acceptor.close(ec);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_active > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::cout.flush();
  return 0;
}

}  // namespace zorva
