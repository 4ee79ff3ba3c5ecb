// Rows of an import through one prepared INSERT, bound and stepped row by row: SQLite's own fast road,
// inside the transaction the import holds. A text value is bound as text, which the column's affinity
// converts as it would the same text literal.
#include "db/sqlite/sqlite_session.h"

#include "db/dialect.h"

namespace zorva::sqlite {

namespace {

std::string quoted(const std::string& name) { return sqlite_dialect().quote_name(name); }

}  // namespace

bool SqliteSession::insert_text_rows(const std::string& table, const std::vector<std::string>& columns,
                                     const std::vector<std::vector<std::optional<std::string>>>& rows,
                                     std::size_t first_row) {
  std::string text = "INSERT INTO " + quoted(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) text += (i ? ", " : "") + quoted(columns[i]);
  text += ") VALUES (";
  for (std::size_t i = 0; i < columns.size(); ++i) text += i ? ", ?" : "?";
  text += ")";
  Statement statement(db_, text);
  sqlite3_stmt* stmt = statement.get();
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const auto& row = rows[at];
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int slot = static_cast<int>(i) + 1;
      if (i < row.size() && row[i])
        sqlite3_bind_text(stmt, slot, row[i]->data(), static_cast<int>(row[i]->size()), SQLITE_STATIC);
      else
        sqlite3_bind_null(stmt, slot);
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) {
      const std::string message = sqlite3_errmsg(db_);
      sqlite3_reset(stmt);
      throw RowRefused(first_row + at, message);
    }
    sqlite3_reset(stmt);
  }
  return true;
}

}  // namespace zorva::sqlite
