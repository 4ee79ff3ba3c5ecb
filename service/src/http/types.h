#pragma once
// The transport's view of one request and one reply, free of any networking library.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorva {

struct HttpRequest {
  std::string method;  // upper case
  std::string target;  // as received: path plus query string
  std::string path;    // decoded path without the query string
  std::map<std::string, std::string> query;  // decoded; '+' reads as a space
  bool has_origin = false;
  std::string origin;
  bool has_host = false;
  std::string host;
  std::string authorization;  // the Authorization header, when present
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  // When not empty, the body is these texts in order instead of `body`; one text may appear more than
  // once and is written to the socket from where it lies.
  std::vector<std::shared_ptr<const std::string>> pieces;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Splits a request target into its path and decoded query values.
void parse_target(const std::string& target, std::string& path, std::map<std::string, std::string>& query);
// Percent-decoding; with `plus_is_space`, '+' becomes ' ' (form encoding of query values).
std::string url_decode(const std::string& text, bool plus_is_space);

}  // namespace zorva
