// Rows of an import through LOAD DATA LOCAL INFILE, one statement a batch inside the transaction the
// import holds. Only a session opened for an import's own rows (ConnectionSpec::file_loader) allows
// LOCAL INFILE, and its handler hands the server the batch under way, whatever file name the server
// asks for: no file of this machine is ever read for it. Every other session keeps LOCAL INFILE off.
//
// With LOCAL, the server turns what would fail an INSERT (a duplicate key, a value the column can't
// hold, a text too long) into a warning and goes on. A batch that left anything above a note, or not
// every one of its rows, is undone to its savepoint and handed back for INSERT statements, which keep
// their own errors and their meaning. So are all batches when the server refuses LOCAL INFILE.
#include "db/mysql/mysql_session.h"

#include "db/dialect.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cstring>

namespace zorva::mysql {

namespace {

// A value as a field of the loaded text: tab-separated, backslash escapes, \N for NULL.
void append_field(std::string& out, const std::string& value) {
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
}

int load_init(void** handle, const char* /*file name the server asked for*/, void* session) {
  *handle = session;
  return static_cast<MysqlSession*>(session)->loader_open() ? 0 : 1;
}

int load_read(void* session, char* buffer, unsigned int length) {
  return static_cast<int>(static_cast<MysqlSession*>(session)->loader_read(buffer, length));
}

void load_end(void* /*session*/) {}

int load_error(void* /*session*/, char* message, unsigned int length) {
  static const char text[] = "this session sends no file of its own: only an import's rows";
  if (length) {
    std::strncpy(message, text, length - 1);
    message[length - 1] = '\0';
  }
  return CR_UNKNOWN_ERROR;
}

}  // namespace

void MysqlSession::allow_file_loader() {
  unsigned int on = 1;
  mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &on);
  mysql_set_local_infile_handler(mysql_, load_init, load_read, load_end, load_error, this);
  file_loader_ = true;
}

bool MysqlSession::loader_open() {
  if (!load_armed_) return false;
  load_armed_ = false;  // one statement, one hand-over
  load_sent_ = 0;
  return true;
}

std::size_t MysqlSession::loader_read(char* buffer, std::size_t length) {
  const std::size_t n = std::min(length, load_data_.size() - load_sent_);
  std::memcpy(buffer, load_data_.data() + load_sent_, n);
  load_sent_ += n;
  return n;
}

// Whether the last statement left a warning or an error (notes, such as a decimal rounded to its
// column's scale, are what an INSERT leaves too).
bool MysqlSession::left_warnings() {
  if (mysql_warning_count(mysql_) == 0) return false;
  if (mysql_query(mysql_, "SHOW WARNINGS") != 0) throw QueryFailed(mysql_error(mysql_));
  MYSQL_RES* result = mysql_store_result(mysql_);
  bool warned = false;
  while (MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr)
    if (row[0] && std::strcmp(row[0], "Note") != 0) warned = true;
  if (result) mysql_free_result(result);
  return warned;
}

bool MysqlSession::insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                                    const std::vector<std::vector<std::optional<std::string>>>& rows,
                                    std::size_t /*first_row*/) {
  if (!file_loader_ || loader_refused_ || rows.empty()) return false;
  const SqlDialect& dialect = mysql_dialect();
  std::string statement = "LOAD DATA LOCAL INFILE 'rows' INTO TABLE " + dialect.quote_name(table) +
                          " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY "
                          "'\\n' (";
  for (std::size_t i = 0; i < columns.size(); ++i) statement += (i ? ", " : "") + dialect.quote_name(columns[i]);
  statement += ")";
  load_data_.clear();
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) load_data_ += '\t';
      if (i < row.size() && row[i])
        append_field(load_data_, *row[i]);
      else
        load_data_ += "\\N";
    }
    load_data_ += '\n';
  }
  execute("SAVEPOINT zorva_load");
  load_armed_ = true;
  const bool failed = mysql_real_query(mysql_, statement.data(), statement.size()) != 0;
  load_armed_ = false;
  if (failed) {
    const unsigned int code = mysql_errno(mysql_);
    const std::string error = mysql_error(mysql_);
    // The server (or its settings) takes no LOCAL INFILE: this import goes on with INSERTs.
    if (code != ER_NOT_ALLOWED_COMMAND && code != ER_LOAD_INFILE_CAPABILITY_DISABLED) throw QueryFailed(error);
    loader_refused_ = true;
    execute("ROLLBACK TO SAVEPOINT zorva_load");
    return false;
  }
  const bool whole = mysql_affected_rows(mysql_) == rows.size() && !left_warnings();
  execute(whole ? "RELEASE SAVEPOINT zorva_load" : "ROLLBACK TO SAVEPOINT zorva_load");
  return whole;
}

void MysqlSession::end_text_rows(bool /*keep*/) {
  // Each batch was stored by its own statement; the text of the last one is let go.
  std::string().swap(load_data_);
}

}  // namespace zorva::mysql
