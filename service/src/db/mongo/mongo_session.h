#pragma once
// A document session on one MongoDB deployment through the MongoDB C driver: one client per call,
// with connect and server-selection time-outs, then the collection browser's operations. Documents
// travel as Extended JSON (see extended_json.h).
#include "db/document.h"
#include "db/errors.h"
#include "db/mongo/extended_json.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct _mongoc_client_t;

namespace zorva::mongo {

// Where and how to log in. A non-empty `uri` is used as it is (it is a secret field of the profile);
// otherwise the URI is built from the other fields, user and password percent-encoded.
struct Target {
  std::string uri;
  std::string host = "127.0.0.1";
  int port = 27017;
  std::string user;
  std::string password;
  std::string auth_source = "admin";
  bool tls = false;
  int connect_timeout_ms = 5000;
  int server_selection_timeout_ms = 5000;
  int socket_timeout_ms = 60000;
  // Where messages say the server is; blank means the URI's hosts (a tunnel's local port means nothing to the user).
  std::string label;
};

// Failures are the service's domain errors (db/errors.h): bad input, a document not found, a failed
// connect (marked as reached through the driver), a failed operation.
inline constexpr bool kThroughDriver = true;

// MongoDB's own limit on one document.
inline constexpr std::size_t kMaxDocumentBytes = 16 * 1024 * 1024;

std::string percent_encode(const std::string& text);
// mongodb://[user:password@]host:port/?authSource=…&connectTimeoutMS=…  (throws BadRequest on a bad host)
std::string build_uri(const Target& target);

using FindResult = DocumentPage;

class Session : public DocumentSession {
 public:
  static std::unique_ptr<Session> open(const Target& target);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string engine() const override { return "mongodb"; }
  std::string version() override;
  Json databases() override;
  // [{name, count, size}] sorted by name.
  Json collections(const std::string& database) override;
  // Filter and sort are Extended JSON texts; blank means none.
  FindResult find(const std::string& database, const std::string& collection, const std::string& filter,
                  const std::string& sort, std::int64_t limit, std::int64_t skip) override;
  // Inserts the document; returns its _id (the driver adds an ObjectId when it has none).
  Json insert(const std::string& database, const std::string& collection, const std::string& document) override;
  // Replaces the document with the same _id; no match is an error, never an insert. Returns the _id.
  Json replace(const std::string& database, const std::string& collection, const std::string& document) override;
  // Deletes the one document with this _id (JSON value as the front end holds it); no match is an error.
  void remove(const std::string& database, const std::string& collection, const Json& id) override;
  // [{name, key, unique}]
  Json indexes(const std::string& database, const std::string& collection) override;

 private:
  explicit Session(_mongoc_client_t* client, std::string endpoint) : client_(client), endpoint_(std::move(endpoint)) {}
  _mongoc_client_t* client_;
  std::string endpoint_;
};

}  // namespace zorva::mongo
