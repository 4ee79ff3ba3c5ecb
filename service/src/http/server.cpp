#include "http/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <deque>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace zorva {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::atomic<int> g_active{0};
std::atomic<int> g_connections{0};
std::atomic<bool> g_stopping{false};

// The socket as the HTTP reader sees it: every read waits at most until a deadline, so a client that
// stops sending (or never sends) cannot hold a connection and its thread.
class TimedReader {
 public:
  explicit TimedReader(tcp::socket& socket) : socket_(socket) {}
  using executor_type = tcp::socket::executor_type;
  executor_type get_executor() { return socket_.get_executor(); }
  // Each read waits at most `ms`; with a deadline, no read waits past it either.
  void wait_at_most(int ms, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    wait_ms_ = ms;
    deadline_ = deadline;
  }

  // Bytes that have arrived are taken at once; only when none have does the read wait for more. A
  // request's bytes have mostly arrived by the time it is read, so a wait before each read would cost
  // a system call for nothing.
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, beast::error_code& ec) {
    for (;;) {
      const std::size_t n = read_ready(buffers, ec);
      if (n > 0 || ec) return n;
      int wait = wait_ms_;
      if (deadline_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
        wait = static_cast<int>(std::clamp<long long>(left.count(), 0, wait));
      }
      pollfd p{socket_.native_handle(), POLLIN, 0};
      int polled;
      do polled = ::poll(&p, 1, wait);
      while (polled < 0 && errno == EINTR);
      if (polled == 0) {
        ec = asio::error::timed_out;
        return 0;
      }
    }
  }
  // Reads what has arrived without waiting: 0 and no error when nothing has.
  template <class Buffers>
  std::size_t read_ready(const Buffers& buffers, beast::error_code& ec) {
    iovec parts[8];
    int count = 0;
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers) && count < 8; ++it) {
      const asio::mutable_buffer buffer(*it);
      if (buffer.size() == 0) continue;
      parts[count++] = iovec{buffer.data(), buffer.size()};
    }
    if (count == 0) return 0;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    for (;;) {
      const ssize_t n = ::recvmsg(socket_.native_handle(), &message, MSG_DONTWAIT);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0) {
        ec = asio::error::eof;
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ec = beast::error_code(errno, boost::system::system_category());
      return 0;
    }
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    beast::error_code ec;
    std::size_t n = read_some(buffers, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }

 private:
  tcp::socket& socket_;
  int wait_ms_ = 30'000;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

HttpResponse failure_reply(int status, const std::string& message) {
  HttpResponse reply;
  reply.status = status;
  reply.body = dump_json(failure(message));
  return reply;
}

std::string mib(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MiB" : std::to_string(bytes) + " bytes";
}

// A body made while it is sent: chunked, each piece written as it comes.
void send_streamed(tcp::socket& socket, const HttpResponse& reply, unsigned version, beast::error_code& ec) {
  http::response<http::empty_body> response{static_cast<http::status>(reply.status), version};
  response.set(http::field::server, "zorvasql-backend");
  if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
  response.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : reply.headers) response.insert(name, value);
  response.keep_alive(false);
  response.chunked(true);
  http::response_serializer<http::empty_body> serializer{response};
  http::write_header(socket, serializer, ec);
  if (ec) return;
  const BodyWriter writer = [&](const char* data, std::size_t size) {
    if (size == 0) return !ec;
    asio::write(socket, http::make_chunk(asio::const_buffer(data, size)), ec);
    return !ec;
  };
  try {
    reply.stream(writer);
  } catch (const std::exception& error) {
    // No final chunk: the client sees an incomplete transfer, never a cut file taken for whole.
    std::cerr << "zorvasql-backend: streamed reply ended early: " << error.what() << std::endl;
    ec = asio::error::connection_aborted;
    return;
  }
  if (!ec) asio::write(socket, http::make_chunk_last(), ec);
}

// Bytes handed to the socket per call. A reader on loopback that reads in pieces smaller than twice the
// segments it receives gets its window update only when TCP's delayed acknowledgement fires, so a large
// reply sent in one call (64 KiB segments) to a reader of 64 KiB (a common read size) stalls again and
// again: 2 MB took 25–40 ms here against about 1 ms in 16 KiB calls. Calls of this size keep every
// reader of 32 KiB or more at full speed, for a few more system calls.
constexpr std::size_t kSendSlice = 16 * 1024;

// Writes the buffers in order, at most kSendSlice bytes per call, without copying them.
void write_sliced(tcp::socket& socket, const std::vector<asio::const_buffer>& buffers, beast::error_code& ec) {
  std::vector<asio::const_buffer> batch;
  std::size_t batched = 0;
  auto flush = [&] {
    if (!batch.empty() && !ec) asio::write(socket, batch, ec);
    batch.clear();
    batched = 0;
  };
  for (const auto& buffer : buffers) {
    const char* data = static_cast<const char*>(buffer.data());
    std::size_t left = buffer.size();
    while (left > 0 && !ec) {
      const std::size_t take = std::min(left, kSendSlice - batched);
      batch.emplace_back(data, take);
      batched += take;
      data += take;
      left -= take;
      if (batched == kSendSlice) flush();
    }
  }
  flush();
}

void send(tcp::socket& socket, HttpResponse reply, unsigned version, bool keep_alive, beast::error_code& ec) {
  if (reply.stream) {
    send_streamed(socket, reply, version, ec);
    return;
  }
  if (reply.pieces.empty() && reply.body.size() <= kSendSlice) {
    http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
    response.set(http::field::server, "zorvasql-backend");
    if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
    response.set(http::field::cache_control, "no-store");
    for (const auto& [name, value] : reply.headers) response.insert(name, value);
    response.body() = std::move(reply.body);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    http::write(socket, response, ec);
    return;
  }
  if (reply.pieces.empty()) reply.pieces.push_back(std::make_shared<const std::string>(std::move(reply.body)));
  // A body in pieces: the head and every piece go out as they lie, nothing is copied.
  std::size_t length = 0;
  for (const auto& piece : reply.pieces) length += piece->size();
  http::response<http::empty_body> head{static_cast<http::status>(reply.status), version};
  head.set(http::field::server, "zorvasql-backend");
  if (!reply.content_type.empty()) head.set(http::field::content_type, reply.content_type);
  head.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : reply.headers) head.insert(name, value);
  head.content_length(length);
  head.keep_alive(keep_alive);
  std::ostringstream head_text;
  head_text << head.base();
  const std::string head_bytes = head_text.str();
  std::vector<asio::const_buffer> buffers;
  buffers.reserve(reply.pieces.size() + 1);
  buffers.emplace_back(head_bytes.data(), head_bytes.size());
  for (const auto& piece : reply.pieces)
    if (!piece->empty()) buffers.emplace_back(piece->data(), piece->size());
  write_sliced(socket, buffers, ec);
}

namespace websocket = beast::websocket;

// Joins an accepted WebSocket to its peer on one thread: client frames go to the peer as they come,
// peer output goes out as binary frames, and either side ending closes the other.
class WsBridge {
 public:
  WsBridge(asio::io_context& io, websocket::stream<tcp::socket>& ws, WsPeer& peer)
      : ws_(ws), peer_(peer), watch_(io, ::dup(peer.wait_fd())), tick_(io) {}

  void start() {
    read();
    wait();
    tick();
    pump();
  }

 private:
  void read() {
    ws_.async_read(in_, [this](beast::error_code ec, std::size_t) {
      if (ec) return stop();
      const std::string text = beast::buffers_to_string(in_.data());
      in_.consume(in_.size());
      bool more = false;
      try {
        more = peer_.input(text);
      } catch (const std::exception&) {
        more = false;
      }
      if (!more) return end();
      pump();
      read();
    });
  }
  void wait() {
    if (stopped_ || ended_) return;
    watch_.async_wait(asio::posix::stream_descriptor::wait_read, [this](beast::error_code ec) {
      if (ec || stopped_) return;
      pump();
      wait();
    });
  }
  // libssh may hold output it read while writing: look again now and then, not only on readability.
  void tick() {
    if (stopped_ || ended_) return;
    tick_.expires_after(std::chrono::milliseconds(40));
    tick_.async_wait([this](beast::error_code ec) {
      if (ec || stopped_) return;
      pump();
      tick();
    });
  }
  void pump() {
    if (ended_ || stopped_) return;
    std::string out;
    bool alive = false;
    try {
      alive = peer_.pump(out);
    } catch (const std::exception&) {
      alive = false;
    }
    if (!out.empty()) send(std::move(out));
    if (!alive) end();
  }
  void send(std::string data) {
    queue_.push_back(std::move(data));
    if (!writing_) write_next();
  }
  void write_next() {
    if (stopped_) return;
    if (queue_.empty()) {
      writing_ = false;
      if (ended_) close();
      return;
    }
    writing_ = true;
    ws_.binary(true);
    ws_.async_write(asio::buffer(queue_.front()), [this](beast::error_code ec, std::size_t) {
      queue_.pop_front();
      if (ec) return stop();
      write_next();
    });
  }
  void end() {
    if (ended_) return;
    ended_ = true;
    watch_.cancel();
    tick_.cancel();
    if (!writing_) close();
  }
  void close() {
    if (closing_ || stopped_) return;
    closing_ = true;
    ws_.async_close(websocket::close_code::normal, [this](beast::error_code) { stop(); });
  }
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    beast::error_code ignored;
    watch_.cancel(ignored);
    tick_.cancel();
    beast::get_lowest_layer(ws_).close(ignored);
  }

  websocket::stream<tcp::socket>& ws_;
  WsPeer& peer_;
  asio::posix::stream_descriptor watch_;
  asio::steady_timer tick_;
  beast::flat_buffer in_;
  std::deque<std::string> queue_;
  bool writing_ = false, ended_ = false, closing_ = false, stopped_ = false;
};

void serve_websocket(tcp::socket& socket, http::request<http::string_body>& message, const WsOpener& opener,
                     const HttpRequest& request) {
  asio::io_context io;
  beast::error_code ec;
  const int fd = socket.release(ec);
  if (ec) return;
  websocket::stream<tcp::socket> ws(tcp::socket(io, tcp::v4(), fd));
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "zorvasql-backend"); }));
  ws.read_message_max(1024 * 1024);
  ws.accept(message, ec);
  if (ec) return;
  std::unique_ptr<WsPeer> peer;
  try {
    peer = opener(request);
  } catch (const std::exception& error) {
    // The terminal shows this in red before the closed-connection line.
    const std::string text = std::string("\r\n\x1b[31m") + error.what() + "\x1b[0m\r\n";
    ws.text(true);
    ws.write(asio::buffer(text), ec);
    ws.close(websocket::close_code::normal, ec);
    return;
  }
  if (!peer) return;
  WsBridge bridge(io, ws, *peer);
  bridge.start();
  io.run();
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
    if (auto it = message.find(http::field::authorization); it != message.end())
      request.authorization = std::string(it->value());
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

// Over the cap: one short answer, then the connection is closed.
void refuse_connection(tcp::socket socket) {
  beast::error_code ec;
  send(socket, failure_reply(503, "The service has too many open connections; try again"), 11, false, ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

int run_server(const ServerOptions& options, const Gate& gate, const Router& router) {
  // A large reply is built in blocks of a few hundred KiB and freed once sent. By default the allocator
  // hands such memory back to the kernel after every request, and the next reply faults each page in
  // again (zeroed, then copied into the socket from cold pages): for a 2 MB reply that cost more than
  // running its SQL. Blocks under 16 MiB come from the heaps, and up to 32 MiB free per heap stays for
  // the next request; larger results still get their own mapping and give it back at once.
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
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
      if (g_connections.load() >= options.max_connections) {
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
