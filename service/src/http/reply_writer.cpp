// Replies as they go on the wire. A reply's body is never copied on its way out: a body in pieces is
// written as its head and the pieces where they lie, in slices sized for loopback readers.
#include "http/server_parts.h"

#include <boost/asio/write.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace zorva::server_parts {
namespace {

// The fields every reply carries, then the call's own headers.
template <class Message>
void set_fields(Message& message, const HttpResponse& reply) {
  message.set(http::field::server, "zorvasql-backend");
  if (!reply.content_type.empty()) message.set(http::field::content_type, reply.content_type);
  message.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : reply.headers) message.insert(name, value);
}

// A body made while it is sent: chunked, each piece written as it comes.
void send_streamed(tcp::socket& socket, const HttpResponse& reply, unsigned version, beast::error_code& ec) {
  http::response<http::empty_body> response{static_cast<http::status>(reply.status), version};
  set_fields(response, reply);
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

}  // namespace

void send(tcp::socket& socket, HttpResponse reply, unsigned version, bool keep_alive, beast::error_code& ec) {
  if (reply.stream) {
    send_streamed(socket, reply, version, ec);
    return;
  }
  if (reply.pieces.empty() && reply.body.size() <= kSendSlice) {
    http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
    set_fields(response, reply);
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
  set_fields(head, reply);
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

}  // namespace zorva::server_parts
