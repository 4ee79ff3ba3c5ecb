#pragma once
// A request as Beast parsed it, turned into the call the gate and the router see: method, target with
// its path and query, and the Origin, Host and Authorization headers as sent. The listener and the
// request fuzz target both use this one conversion, so the fuzzer reads requests as the service does.
#include "http/types.h"

#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <string>

namespace zorva {

// Everything but the body (enough for the gate), which the caller moves or copies as it needs.
inline HttpRequest request_head(const boost::beast::http::request<boost::beast::http::string_body>& message) {
  namespace http = boost::beast::http;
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
  request.upgrade = boost::beast::websocket::is_upgrade(message);
  return request;
}

}  // namespace zorva
