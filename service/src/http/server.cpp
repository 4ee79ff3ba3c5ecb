// The listener on 127.0.0.1: the accept loop hands each connection to a thread of its own (at the cap
// the oldest socket that has not passed the gate is ended to make room; when none is left, 503), and SIGTERM or SIGINT
// stops it, giving calls in flight a few seconds to finish.
#include "http/server.h"
#include "common/heap.h"
#include "http/server_parts.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>

namespace zorva {
namespace server_parts {

std::atomic<int> g_active{0};
std::atomic<bool> g_stopping{false};

namespace {
std::mutex g_pending_mutex;
std::list<int> g_pending;  // oldest first
}  // namespace

PendingSocket::PendingSocket(int fd) : fd_(fd) {
  std::lock_guard lock(g_pending_mutex);
  g_pending.push_back(fd);
}

void PendingSocket::admitted() {
  std::lock_guard lock(g_pending_mutex);
  if (!listed_) return;
  listed_ = false;
  // The list holds each open descriptor at most once: its owner removes it before closing it.
  g_pending.remove(fd_);
}

bool PendingSocket::end_oldest() {
  std::lock_guard lock(g_pending_mutex);
  if (g_pending.empty()) return false;
  // Still listed, so still open: its owner removes it (under this lock) before closing it.
  ::shutdown(g_pending.front(), SHUT_RDWR);
  g_pending.pop_front();
  return true;
}

}  // namespace server_parts
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using server_parts::g_active;
using server_parts::g_stopping;
using server_parts::refuse_connection;
using server_parts::serve_connection;

std::atomic<int> g_connections{0};

}  // namespace

int run_server(const ServerOptions& options, const Gate& gate, const Router& router) {
  keep_freed_memory_for_replies();
  // The socket cap is far above what the page opens; let the descriptors allowed follow it.
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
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
              << (ec == asio::error::address_in_use
                      ? " (another program already uses this port; set PORT to choose another)"
                      : "")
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
      // At the cap, the oldest socket that has not passed the gate makes room; when every socket has,
      // the new one is told the service is full.
      if (g_connections.load() >= options.max_connections && !server_parts::PendingSocket::end_oldest()) {
        refuse_connection(std::move(socket));
        continue;
      }
      ++g_connections;
      std::thread([socket = std::move(socket), &options, &gate, &router]() mutable {
        serve_connection(std::move(socket), options, gate, router);
        --g_connections;
      }).detach();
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
