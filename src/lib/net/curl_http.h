#pragma once
// HTTPS GET with libcurl for the updater: HTTPS only (redirects too), status >= 400 is a failure,
// stalled transfers are aborted, and a body past the caller's limit is refused while it streams.
#include <optional>
#include <string>

#include "core/update/updater.h"

namespace zorva {

struct CurlOptions {
  // Extra trust anchor. The program never sets it; tests use it for a loopback server with their own CA.
  std::optional<std::string> ca_file;
  long connect_timeout_s = 20;
  long stall_timeout_s = 30;  // abort when under 1 byte/s for this long
};

class CurlHttpClient : public UpdateHttp {
 public:
  explicit CurlHttpClient(CurlOptions options = {}) : options_(std::move(options)) {}
  HttpResult get(const std::string& url, std::uint64_t max_bytes) override;

 private:
  CurlOptions options_;
};

}  // namespace zorva
