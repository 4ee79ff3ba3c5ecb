#pragma once
// The HTTP workbench's executor: one outgoing HTTP(S) exchange on libcurl, described by the JSON
// request the front end sends to POST /http/execute and answered in the JSON shape it reads.
#include "common/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorva {

struct HttpClientLimits {
  std::size_t max_body_bytes = 50u * 1024u * 1024u;  // a larger reply ends with an error
  long default_timeout_ms = 30000;                   // used when the request gives 0 or nothing
  int max_redirects = 10;
  std::size_t max_upload_bytes = 10u * 1024u * 1024u;  // form-data parts and binary bodies together
};

// Thrown for a request that is refused before anything is sent (bad URL, scheme, method, header).
class HttpRequestRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the exchange. Never throws for a failed exchange: the reply then has `success` false,
// `status` 0 (or the last status seen) and `error`. Throws HttpRequestRefused for refused input.
Json execute_http_request(const Json& request, const HttpClientLimits& limits = {});

// Checks used before sending, exposed for tests.
bool is_http_token(const std::string& text);
bool header_value_allowed(const std::string& value);

}  // namespace zorva
