// One connection's requests, read within their limits. The gate (Host, Origin, token) looks at each
// request head before a byte of its body is read: a refused request is answered and its connection
// closed. Heads must arrive within the head time-out, bodies within their deadline and no larger than
// the call's limit (a larger one is answered 413 unread); only a connection whose calls passed the
// gate may idle between requests. A WebSocket upgrade passes the same checks. Calls that need no token
// (a preflight, the proof) are answered from their head: they read no body and never take one of the
// slots of the calls that carry the token, so sockets without it cannot keep the page's calls out.
#include "common/heap.h"
#include "common/temp_files.h"
#include "http/request_head.h"
#include "http/server_parts.h"
#include "http/timed_reader.h"

#include <boost/beast/websocket.hpp>

#include <poll.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

namespace {

// Holds a place among the calls in flight while a request that passed the gate is read and answered.
class CallSlot {
 public:
  explicit CallSlot(int cap) : taken_(++g_active <= cap) {}
  ~CallSlot() { release(); }
  bool taken() const { return taken_; }
  void release() {
    if (!released_) --g_active;
    released_ = true;
  }

 private:
  bool taken_;
  bool released_ = false;
};

// Answers a request that is not let in, then closes. Whatever the client already sent after the head
// is read briefly and thrown away (never kept), so that the close does not reset the connection
// before the client has read the answer.
void refuse(tcp::socket& socket, const HttpResponse& reply, unsigned version) {
  beast::error_code ec;
  send(socket, reply, version, false, ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  char sink[16 * 1024];
  std::size_t thrown = 0;
  while (thrown < 1024 * 1024) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{socket.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::recv(socket.native_handle(), sink, sizeof sink, MSG_DONTWAIT);
    if (n <= 0) break;
    thrown += static_cast<std::size_t>(n);
  }
}

enum class BodyEnd { Whole, TooLarge, Gone, TimedOut, Malformed, DiskFull };

// How a failed read of a body ends: the client left, ran out of time, sent too much or sent nonsense.
BodyEnd body_end_of(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return BodyEnd::TooLarge;
  if (ec == asio::error::timed_out) return BodyEnd::TimedOut;
  if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset)
    return BodyEnd::Gone;
  return BodyEnd::Malformed;
}

HttpResponse too_large_reply(std::size_t limit) {
  return failure_reply(413, "Request body is larger than the limit of " + mib(limit) + " for this call");
}

// Reads the rest of a request's body into a new temporary file, a block at a time, so a file of hundreds
// of MB never sits in memory. Whatever ends the read early removes the file (the caller drops it).
BodyEnd read_body_to_file(TimedReader& reader, beast::flat_buffer& buffer,
                          http::request_parser<http::string_body>& head_parser, std::size_t limit, HttpRequest& request,
                          bool& keep_alive, beast::error_code& ec) {
  http::request_parser<http::buffer_body> parser(std::move(head_parser));
  keep_alive = parser.get().keep_alive();
  parser.body_limit(limit);
  auto [file, fd] = create_temp_file("zorva-upload-");
  std::vector<char> block(1 << 20);
  std::uint64_t written = 0;
  BodyEnd end = BodyEnd::Whole;
  while (!parser.is_done()) {
    parser.get().body().data = block.data();
    parser.get().body().size = block.size();
    http::read_some(reader, buffer, parser, ec);
    if (ec == http::error::need_buffer) ec = {};
    if (ec) {
      end = ec == http::error::partial_message ? BodyEnd::Gone : body_end_of(ec);
      break;
    }
    const std::size_t size = block.size() - parser.get().body().size;
    const char* data = block.data();
    std::size_t left = size;
    while (left > 0) {
      const ssize_t n = ::write(fd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    if (left > 0) {
      end = BodyEnd::DiskFull;
      break;
    }
    written += size;
  }
  if (::close(fd) != 0 && end == BodyEnd::Whole) end = BodyEnd::DiskFull;
  if (end == BodyEnd::Whole) {
    request.body_file = std::move(file);
    request.body_file_size = written;
  }
  return end;
}

// Reads what is left of an admitted call's body: into a temporary file for the calls that take their
// body as a file, else into the parser's message.
BodyEnd read_call_body(tcp::socket& socket, TimedReader& reader, beast::flat_buffer& buffer,
                       http::request_parser<http::string_body>& parser, const ServerOptions& options, std::size_t limit,
                       HttpRequest& request, bool& file_keep_alive, beast::error_code& ec) {
  if (parser.is_done()) return BodyEnd::Whole;
  if (auto expect = parser.get().find(http::field::expect);
      expect != parser.get().end() && beast::iequals(expect->value(), "100-continue")) {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::write(socket, asio::buffer(kContinue, sizeof kContinue - 1), ec);
    if (ec) return BodyEnd::Gone;
  }
  // The whole body has a deadline of its own, by its size, besides the wait for each next byte.
  const auto length = parser.content_length();
  const std::size_t expected = length ? static_cast<std::size_t>(*length) : limit;
  const auto body_time = std::chrono::milliseconds(options.read_timeout_ms) +
                         std::chrono::seconds(expected / std::max<std::size_t>(options.body_bytes_per_second, 1));
  reader.wait_at_most(options.read_timeout_ms, std::chrono::steady_clock::now() + body_time);
  if (BodyLimits::to_file(request.method, request.target))
    return read_body_to_file(reader, buffer, parser, limit, request, file_keep_alive, ec);
  parser.body_limit(limit);
  http::read(reader, buffer, parser, ec);
  return ec ? body_end_of(ec) : BodyEnd::Whole;
}

// Answers a call whose body did not arrive whole; the connection is closed after it.
void answer_unread_body(tcp::socket& socket, BodyEnd end, std::size_t limit, unsigned version, beast::error_code& ec) {
  switch (end) {
    case BodyEnd::TooLarge:
      refuse(socket, too_large_reply(limit), version);
      return;
    case BodyEnd::TimedOut:
      send(socket, failure_reply(408, "The request did not arrive in time"), version, false, ec);
      return;
    case BodyEnd::DiskFull:
      send(socket, failure_reply(507, "The upload cannot be written to a temporary file (is the disk full?)"), version,
           false, ec);
      return;
    case BodyEnd::Malformed:
      send(socket, failure_reply(400, "Malformed HTTP request: " + ec.message()), version, false, ec);
      return;
    case BodyEnd::Gone:
    case BodyEnd::Whole:
      return;
  }
}

HttpResponse answer_call(const Gate& gate, const HttpRequest& request, const Router& router) {
  try {
    return gate.answer(request, router);
  } catch (const std::exception& error) {
    return failure_reply(500, error.what());
  }
}

// The memory a call of 1 MiB or more took (its body, its reply, the rows read for it) stays in this
// thread's heap while calls follow each other, and goes back to the system once the client has been
// quiet for a moment or the connection ends.
constexpr std::size_t kLargeCall = 1024 * 1024;
constexpr int kQuietMs = 2000;

struct HeldMemory {
  bool held = false;
  HeldMemory() = default;
  HeldMemory(const HeldMemory&) = delete;
  HeldMemory& operator=(const HeldMemory&) = delete;
  ~HeldMemory() { hand_back(); }
  void hand_back() {
    if (held) hand_back_free_memory();
    held = false;
  }
};

std::size_t reply_bytes(const HttpResponse& reply) {
  std::size_t bytes = reply.body.size();
  for (const auto& piece : reply.pieces) bytes += piece->size();
  return bytes;
}

// Waits for the next request; false when the connection stayed idle for the whole idle time. Memory
// held for a large call goes back after the first quiet moment.
bool wait_for_request(int fd, int idle_ms, HeldMemory& memory) {
  auto wait = [fd](int ms) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n != 0;
  };
  if (memory.held && (idle_ms < 0 || idle_ms > kQuietMs)) {
    if (wait(kQuietMs)) return true;
    memory.hand_back();
    return wait(idle_ms < 0 ? idle_ms : idle_ms - kQuietMs);
  }
  return wait(idle_ms);
}

}  // namespace

void serve_connection(tcp::socket socket, const ServerOptions& options, const Gate& gate, const Router& router) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  TimedReader reader(socket);
  // Each reply goes out in one write: nothing is gained by holding back its last segment.
  socket.set_option(tcp::no_delay(true), ec);
  ec = {};
  PendingSocket pending(socket.native_handle());
  const auto head_time = std::chrono::milliseconds(options.head_timeout_ms);
  // A new connection must send its first head at once: only a connection whose calls passed the gate
  // may stay open between requests.
  auto head_deadline = std::chrono::steady_clock::now() + head_time;
  bool admitted = false;
  HeldMemory memory;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    // No body is read before the gate has seen the head; its limit is set once the call is known.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (admitted) {
      // idle: close quietly
      if (buffer.size() == 0 && !wait_for_request(socket.native_handle(), options.idle_timeout_ms, memory)) break;
      head_deadline = std::chrono::steady_clock::now() + head_time;
    }
    reader.wait_at_most(options.head_timeout_ms, head_deadline);
    const bool began = buffer.size() > 0;
    http::read_header(reader, buffer, parser, ec);
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) break;
    if (ec == asio::error::timed_out) {
      // A connection that never began a request is closed quietly (a browser may open one ahead of need).
      if (began || buffer.size() > 0 || parser.got_some())
        send(socket, failure_reply(408, "The request did not arrive in time"), 11, false, ec);
      break;
    }
    if (ec) {
      send(socket, failure_reply(400, "Malformed HTTP request: " + ec.message()), 11, false, ec);
      break;
    }
    const unsigned version = parser.get().version();
    HttpRequest request = request_head(parser.get());
    HttpResponse refusal;
    const Gate::Verdict verdict = gate.check(request, router, refusal);
    if (verdict == Gate::Verdict::Refused) {
      refuse(socket, refusal, version);
      return;
    }
    if (verdict == Gate::Verdict::Open) {
      // A preflight or the proof call: answered from its head alone, without a slot among the token
      // holders' calls. A body it declares is never read: the answer goes out and the connection closes.
      HttpResponse reply = answer_call(gate, request, router);
      if (!parser.is_done()) {
        refuse(socket, reply, version);
        return;
      }
      send(socket, std::move(reply), version, parser.get().keep_alive() && !g_stopping, ec);
      if (ec || !parser.get().keep_alive() || g_stopping) break;
      // No idle time: the next head must come within the head time-out of this answer.
      if (!admitted) head_deadline = std::chrono::steady_clock::now() + head_time;
      continue;
    }
    const std::size_t limit = options.body_limits.for_target(request.method, request.target);
    if (const auto length = parser.content_length(); length && *length > limit) {
      // The body is not read: answer and close.
      refuse(socket, too_large_reply(limit), version);
      return;
    }
    CallSlot slot(options.max_requests);
    if (!slot.taken()) {
      refuse(socket, failure_reply(503, "The service is busy with too many calls at once; try again"), version);
      return;
    }
    admitted = true;
    pending.admitted();
    bool file_keep_alive = false;
    const BodyEnd end = read_call_body(socket, reader, buffer, parser, options, limit, request, file_keep_alive, ec);
    if (end != BodyEnd::Whole) {
      answer_unread_body(socket, end, limit, version, ec);
      if (end == BodyEnd::TooLarge) return;
      break;
    }
    auto& message = parser.get();
    if (!request.body_file) request.body = std::move(message.body());
    const int fd = socket.native_handle();
    request.client_gone = [fd] {
      pollfd p{fd, POLLRDHUP, 0};
      return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    };
    if (request.upgrade) {
      // The gate has passed the upgrade like every call; what remains is whether there is a WebSocket here.
      const WsOpener* opener = nullptr;
      if (request.path.rfind("/api/", 0) != 0 || !(opener = router.websocket(request.path.substr(4)))) {
        send(socket, failure_reply(404, "No WebSocket at " + request.path), version, false, ec);
        break;
      }
      slot.release();  // long-lived: not counted as a call in flight
      serve_websocket(socket, message, *opener, request);
      return;
    }
    const bool keep_alive = (request.body_file ? file_keep_alive : message.keep_alive()) && !g_stopping;
    HttpResponse reply = answer_call(gate, request, router);
    slot.release();
    const bool streamed = static_cast<bool>(reply.stream);
    if (streamed || request.body.size() + reply_bytes(reply) >= kLargeCall) memory.held = true;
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
