// MariaDB/MySQL sessions through libmariadb: connecting (character set, no local files but an import's own
// rows, TLS), the
// server's version and databases, and the reset between requests.
#include "db/mysql/mysql_session.h"

#include "db/dialect.h"

#include <poll.h>

#include <stdexcept>

namespace zorva {
namespace mysql {

MysqlSession::MysqlSession(const ConnectionSpec& spec, const std::string& database) : database_(database) {
  mysql_ = mysql_init(nullptr);
  if (!mysql_) throw QueryFailed("Out of memory");
  unsigned int timeout = 10;
  mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (spec.file_loader) {
    allow_file_loader();  // hands the server an import's own rows, never a file (mysql_import.cpp)
  } else {
    unsigned int no_local_files = 0;  // LOAD DATA LOCAL would let a server read the user's files
    mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &no_local_files);
  }
  if (spec.ssl) {  // TLS with the server's certificate and host name checked against the system's trust store
    my_bool on = 1;
    mysql_optionsv(mysql_, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(mysql_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
  }
  if (!mysql_real_connect(mysql_, spec.host.c_str(), spec.user.c_str(), spec.password.c_str(),
                          database.empty() ? nullptr : database.c_str(), static_cast<unsigned>(spec.port), nullptr,
                          CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS)) {
    std::string message = mysql_error(mysql_);
    mysql_close(mysql_);
    mysql_ = nullptr;
    throw ConnectFailed("Cannot connect to " + spec.host + ":" + std::to_string(spec.port) + ": " + message);
  }
}

MysqlSession::~MysqlSession() {
  if (mysql_) mysql_close(mysql_);
}

bool MysqlSession::usable() const {
  if (cancelled_) return false;
  // Between requests the server has nothing to say: anything to read means it is ending the link.
  // A link the client found broken during a statement is closed already and has no socket.
  const auto socket = mysql_get_socket(mysql_);
  if (static_cast<int>(socket) < 0) return false;
  pollfd waiting{static_cast<int>(socket), POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 0;
}

bool MysqlSession::in_transaction() const { return (mysql_->server_status & SERVER_STATUS_IN_TRANS) != 0; }

Json MysqlSession::databases() {
  Json out = Json::array();
  for (const auto& row : execute("SHOW DATABASES").rows) out.push_back(row.begin().value());
  return out;
}

std::vector<std::string> MysqlSession::split(const std::string& script) const {
  return sql::split_statements(script, sql::Dialect::MySQL);
}

void MysqlSession::reset() {
  if (cancelled_) throw QueryFailed("its last read was cancelled");
  if (mysql_->server_status & SERVER_STATUS_IN_TRANS) {
    if (mysql_query(mysql_, "ROLLBACK") != 0) throw QueryFailed(mysql_error(mysql_));
  }
  if (!dirty_) return;
  // Session variables (foreign_key_checks, autocommit, sql_mode …), temporary tables and locks.
  if (mysql_reset_connection(mysql_) != 0) throw QueryFailed(mysql_error(mysql_));
  if (changed_database_) {
    if (database_.empty()) throw QueryFailed("the session changed its database");
    if (mysql_select_db(mysql_, database_.c_str()) != 0) throw QueryFailed(mysql_error(mysql_));
  }
  dirty_ = false;
  changed_database_ = false;
}

std::string MysqlSession::literal(const std::string& text) {
  std::string out(text.size() * 2 + 1, '\0');
  unsigned long n = mysql_real_escape_string(mysql_, out.data(), text.data(), text.size());
  out.resize(n);
  return "'" + out + "'";
}

std::string MysqlSession::database_or(const std::string& database) {
  const std::string db = database.empty() ? database_ : database;
  if (db.empty()) throw BadRequest("Field 'database' is required");
  return db;
}

}  // namespace mysql

std::unique_ptr<Session> open_mysql_session(const ConnectionSpec& spec, const std::string& database) {
  return std::make_unique<mysql::MysqlSession>(spec, database);
}

}  // namespace zorva
