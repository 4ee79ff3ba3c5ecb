#pragma once
// The transport's view of one request and one reply, free of any networking library.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorva {

class SpoolFile;

struct HttpRequest {
  std::string method;                        // upper case
  std::string target;                        // as received: path plus query string
  std::string path;                          // decoded path without the query string
  std::map<std::string, std::string> query;  // decoded; '+' reads as a space
  bool has_origin = false;
  std::string origin;
  bool has_host = false;
  std::string host;
  std::string authorization;  // the Authorization header, when present
  bool upgrade = false;       // a WebSocket upgrade
  std::string body;
  // The body of a call that takes a file (BodyLimits::to_file): written to this temporary file as it
  // arrived instead of `body`; the file is removed when the last holder lets go of it.
  std::shared_ptr<SpoolFile> body_file;
  std::uint64_t body_file_size = 0;
  // True once the client has closed its side (long calls stop their work then); absent in tests.
  std::function<bool()> client_gone;
};

// Writes a piece of a streamed body; false when the client is gone.
using BodyWriter = std::function<bool(const char* data, std::size_t size)>;

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  // When not empty, the body is these texts in order instead of `body`; one text may appear more than
  // once and is written to the socket from where it lies.
  std::vector<std::shared_ptr<const std::string>> pieces;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is produced while it is sent (chunked) instead of `body`. Throwing ends the
  // connection without the final chunk, so the client sees the transfer fail.
  std::function<void(const BodyWriter&)> stream;
};

// The far end the service joins a WebSocket to (the terminal's SSH channel).
class WsPeer {
 public:
  virtual ~WsPeer() = default;
  // A descriptor that becomes readable when output may be waiting.
  virtual int wait_fd() const = 0;
  // Appends the output waiting now to `out`; false once the peer has ended (after its last output).
  virtual bool pump(std::string& out) = 0;
  // One text frame from the client; false ends the session.
  virtual bool input(const std::string& text) = 0;
};
// Opens the peer for an upgraded request; throws with a message for the user when it cannot.
using WsOpener = std::function<std::unique_ptr<WsPeer>(const HttpRequest&)>;

// Splits a request target into its path and decoded query values.
void parse_target(const std::string& target, std::string& path, std::map<std::string, std::string>& query);
// Percent-decoding; with `plus_is_space`, '+' becomes ' ' (form encoding of query values).
std::string url_decode(const std::string& text, bool plus_is_space);

}  // namespace zorva
