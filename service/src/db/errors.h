#pragma once
// What the engines and the shared database code report when they fail, free of any transport: each
// failure has a kind, and only the api layer turns a kind into a reply status (api/errors.cpp).
#include <stdexcept>
#include <string>

namespace zorva {

class DbError : public std::runtime_error {
 public:
  enum class Kind {
    BadRequest,     // input refused before anything ran (a missing field, a routine type the engine lacks)
    NotFound,       // a file, schema, table, view or routine that is not there
    Unsupported,    // an engine or feature this build does not have
    ConnectFailed,  // the engine could not be reached, opened or logged into
    QueryFailed,    // the engine ran a statement (or a read) and it failed: that statement's own outcome
  };
  DbError(Kind kind, const std::string& message, bool upstream = false)
      : std::runtime_error(message), kind_(kind), upstream_(upstream) {}
  Kind kind() const { return kind_; }
  // The service reached the engine through a client library that finds and reaches its servers on
  // its own (MongoDB's driver): a failure to connect is an upstream's, the service standing as its gateway.
  bool upstream() const { return upstream_; }
  // Every kind but a failed statement ends the request with its own status; a failed statement is
  // reported where it ran (a script's report, a job's failure).
  bool ends_request() const { return kind_ != Kind::QueryFailed; }

 private:
  Kind kind_;
  bool upstream_;
};

struct BadRequest : DbError {
  explicit BadRequest(const std::string& message) : DbError(Kind::BadRequest, message) {}
};
struct NotFound : DbError {
  explicit NotFound(const std::string& message) : DbError(Kind::NotFound, message) {}
};
struct Unsupported : DbError {
  explicit Unsupported(const std::string& message) : DbError(Kind::Unsupported, message) {}
};
struct ConnectFailed : DbError {
  explicit ConnectFailed(const std::string& message, bool upstream = false)
      : DbError(Kind::ConnectFailed, message, upstream) {}
};
struct QueryFailed : DbError {
  explicit QueryFailed(const std::string& message) : DbError(Kind::QueryFailed, message) {}
};
// A line of a script that is a command of the engine's command-line client (psql's \c, the sqlite3
// shell's .read), not SQL: the rest of the script was written for what it does, so a script stops here.
struct ClientCommandRefused : QueryFailed {
  explicit ClientCommandRefused(const std::string& message) : QueryFailed(message) {}
};

}  // namespace zorva
