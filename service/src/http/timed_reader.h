#pragma once
// The socket as the HTTP reader sees it: every read waits at most until a deadline, so a client that
// stops sending (or never sends) cannot hold a connection and its thread.
#include "http/server_parts.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace zorva::server_parts {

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

}  // namespace zorva::server_parts
