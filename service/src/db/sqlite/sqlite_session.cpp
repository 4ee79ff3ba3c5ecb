// SQLite sessions: opening an existing database file (never creating one), telling whether the file is
// still the one opened, and the reset between requests.
#include "db/sqlite/sqlite_session.h"

#include "db/dialect.h"

#include <stdexcept>

namespace zorva {
namespace sqlite {

std::string sqlite_qualified(const sql::QualifiedName& name) {
  return sqlite_dialect().qualified(name.schema, name.name);
}

std::string column_text(sqlite3_stmt* stmt, int i) {
  const unsigned char* text = sqlite3_column_text(stmt, i);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i)) : std::string();
}

SqliteSession::SqliteSession(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw NotFound("SQLite file not found: " + path);
  path_ = path;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  // Never SQLITE_OPEN_CREATE: a mistyped path must not leave an empty database behind.
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw ConnectFailed("Cannot open SQLite file " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_extended_result_codes(db_, 1);
  try {
    // The file must really be a database: a text file opens fine and fails only here.
    exec("SELECT count(*) FROM sqlite_master");
    exec("PRAGMA foreign_keys = ON");
  } catch (const std::exception& error) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw ConnectFailed("Cannot open SQLite file " + path + ": " + error.what());
  }
}

bool SqliteSession::usable() const {
  struct stat info {};
  return ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

std::vector<std::string> SqliteSession::split(const std::string& script) const {
  return sql::split_statements(script, sql::Dialect::SQLite);
}

bool SqliteSession::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

void SqliteSession::reset() {
  if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  // Foreign keys back on, read and set on the handle itself: a request that left them alone costs no
  // statement here.
  int on = 0;
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &on);
  if (!on) sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &on);
  if (!on) throw QueryFailed("foreign key checks could not be switched back on");
}

void SqliteSession::exec(const std::string& text) {
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw QueryFailed(error);
  }
}

bool SqliteSession::object_exists(const std::string& schema, const std::string& type, const std::string& name) {
  Statement q(db_, "SELECT 1 FROM " + sqlite_dialect().quote_name(schema.empty() ? "main" : schema) +
                       ".sqlite_master WHERE type = ?1 AND name = ?2");
  q.bind(1, type);
  q.bind(2, name);
  return sqlite3_step(q.get()) == SQLITE_ROW;
}

}  // namespace sqlite

std::unique_ptr<Session> open_sqlite_session(const std::string& path) {
  return std::make_unique<sqlite::SqliteSession>(path);
}

}  // namespace zorva
