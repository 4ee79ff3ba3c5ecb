#pragma once
// The MariaDB/MySQL session class, shared by the files of the engine; the front end's SQL runs natively.
// The session is split by concern: connect and reset (mysql_session.cpp), statements and rows
// (mysql_rows.cpp), the schema reader (mysql_schema.cpp) and EXPLAIN (mysql_explain.cpp).
#include "db/columns.h"
#include "db/engine.h"

#include <mysql.h>

#include <optional>
#include <string>
#include <vector>

namespace zorva::mysql {

class MysqlSession : public Session {
 public:
  MysqlSession(const ConnectionSpec& spec, const std::string& database);
  ~MysqlSession() override;

  std::string engine() const override { return "mysql"; }
  // Whether an idle session is still open: a server that ended it (KILL, a restart, its idle time-out)
  // leaves an error packet or the end of the link waiting on the socket.
  bool usable() const override;
  std::string version() override { return mysql_get_server_info(mysql_); }
  Json databases() override;
  std::vector<std::string> split(const std::string& script) const override;
  void reset() override;
  bool in_transaction() const override;
  StatementResult execute(const std::string& statement, bool rows_as_text = false) override;
  StatementResult execute_checked(const std::string& statement, bool rows_as_text, const ResultCheck& check) override;

  Json schema_objects(const std::string& database, ObjectDetail detail) override;
  TableShape read_table(const std::string& database, const std::string& table) override;
  std::string view_ddl(const std::string& database, const std::string& view) override;
  std::string routine_ddl(const std::string& database, const std::string& name, const std::string& type) override;
  SchemaShape read_schema(const std::string& database) override;
  Json explain(const std::string& database, const std::string& statement) override;
  void stream_table(const std::string& database, const std::string& table, RowSink& sink,
                    const std::vector<std::string>& columns = {}) override;
  bool insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<std::vector<std::optional<std::string>>>& rows,
                        std::size_t first_row) override;
  void end_text_rows(bool keep) override;

  // LOAD DATA LOCAL's hand-over (mysql_import.cpp): whether a batch is armed for the statement under
  // way, then its text.
  bool loader_open();
  std::size_t loader_read(char* buffer, std::size_t length);

 private:
  // Statements and rows (mysql_rows.cpp).
  StatementResult read_result(bool as_text);

  // Connection (mysql_session.cpp).
  std::string literal(const std::string& text);
  std::string database_or(const std::string& database);

  // Import rows through LOAD DATA LOCAL (mysql_import.cpp).
  void allow_file_loader();
  bool left_warnings();

  std::string database_;
  MYSQL* mysql_ = nullptr;
  bool dirty_ = false;
  bool changed_database_ = false;
  // A read ended with mariadb_cancel: the link is shut but still open, and must be closed, never reused.
  bool cancelled_ = false;
  // Opened for an import's own rows: LOCAL INFILE on, and the handler hands over only load_data_, the
  // batch armed for the LOAD DATA statement under way.
  bool file_loader_ = false;
  bool loader_refused_ = false;  // the server takes no LOCAL INFILE: INSERTs
  bool load_armed_ = false;
  std::string load_data_;
  std::size_t load_sent_ = 0;
};

}  // namespace zorva::mysql
