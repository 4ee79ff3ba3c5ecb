#pragma once
// The SQLite session class and what its files share: a prepared statement and a column's text. The
// front end's MySQL-form SQL goes through the reader of MySQL-form statements first. The session is
// split by concern: opening and reset (sqlite_session.cpp), statements and rows (sqlite_rows.cpp),
// MySQL-form plans (sqlite_mysql_form.cpp), the schema reader (sqlite_schema.cpp) and EXPLAIN
// (sqlite_explain.cpp).
#include "db/columns.h"
#include "db/engine.h"
#include "db/mysql_form.h"
#include "sql/lexer.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace zorva::sqlite {

std::string sqlite_qualified(const sql::QualifiedName& name);

class Statement {
 public:
  Statement(sqlite3* db, const std::string& text) {
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt_, &tail_) != SQLITE_OK)
      throw QueryFailed(sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  const char* tail() const { return tail_; }
  void bind(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  const char* tail_ = nullptr;
};

std::string column_text(sqlite3_stmt* stmt, int i);

class SqliteSession : public Session {
 public:
  explicit SqliteSession(const std::string& path);
  ~SqliteSession() override { sqlite3_close_v2(db_); }

  std::string engine() const override { return "sqlite"; }
  bool usable() const override;
  std::string version() override { return sqlite3_libversion(); }
  Json databases() override { return Json::array({"main"}); }
  std::vector<std::string> split(const std::string& script) const override;
  void reset() override;
  bool in_transaction() const override;
  StatementResult execute(const std::string& statement, bool rows_as_text = false) override;
  StatementResult execute_checked(const std::string& statement, bool rows_as_text, const ResultCheck& check) override;

  Json schema_objects(const std::string&, ObjectDetail detail) override;
  TableShape read_table(const std::string&, const std::string& table) override;
  std::string view_ddl(const std::string&, const std::string& view) override;
  std::string routine_ddl(const std::string&, const std::string&, const std::string&) override {
    throw BadRequest("SQLite has no stored routines");
  }
  SchemaShape read_schema(const std::string&) override;
  Json explain(const std::string&, const std::string& statement) override;
  void stream_table(const std::string&, const std::string& table, RowSink& sink,
                    const std::vector<std::string>& columns = {}) override;
  // One prepared INSERT, stepped for every row (sqlite_import.cpp).
  bool insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                        const std::vector<std::vector<std::optional<std::string>>>& rows,
                        std::size_t first_row) override;

 private:
  // Opening (sqlite_session.cpp).
  void exec(const std::string& text);
  bool object_exists(const std::string& schema, const std::string& type, const std::string& name);

  // Statements and rows (sqlite_rows.cpp).
  // Runs native SQLite text (one statement, or several through the prepare tail).
  StatementResult run_native(const std::string& text);

  // MySQL-form plans (sqlite_mysql_form.cpp).
  template <typename Fn>
  StatementResult atomically(Fn&& fn);
  StatementResult run_plan(const MysqlFormPlan& plan);
  StatementResult create_like(const MysqlFormPlan& plan);
  StatementResult maintenance(const MysqlFormPlan& plan);

  // The schema reader (sqlite_schema.cpp).
  // The collations the table's columns compare text with, in column order without repeats: SQLite
  // compares as BINARY unless a column declares another (NOCASE, RTRIM, …).
  std::string table_collation(const std::string& table);

  sqlite3* db_ = nullptr;
  bool rows_as_text_ = false;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace zorva::sqlite
