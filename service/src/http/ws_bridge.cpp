// A WebSocket joined to its peer (an SSH terminal): the upgrade is accepted on a socket of its own
// event loop, and everything afterwards runs on that one thread until either side ends.
#include "http/server_parts.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>

#include <unistd.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

namespace zorva::server_parts {
namespace {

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

}  // namespace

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

}  // namespace zorva::server_parts
