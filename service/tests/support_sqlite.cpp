// SQLite for tests: files made from a script, native reads straight through the library, the sqlite3
// command-line client, and a scratch database as a file of its own.
#include "support.h"

#include <sqlite3.h>

#include <stdexcept>

namespace zorva::test {
namespace fs = std::filesystem;

fs::path make_sqlite_file(const fs::path& dir, const std::string& name, const std::string& script) {
  const fs::path path = dir / name;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* error = nullptr;
  if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    sqlite3_close(db);
    throw std::runtime_error("fixture: " + message);
  }
  sqlite3_close(db);
  return path;
}

std::vector<std::vector<std::string>> sqlite_rows(const fs::path& file, const std::string& sql,
                                                  const std::string& null_text) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::vector<std::string>> rows;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.push_back(text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i)) : null_text);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

std::string sqlite3_client(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"sqlite3"};
  all.insert(all.end(), args.begin(), args.end());
  return run_client(all, "ZORVA_TEST_NO_PASSWORD", "");
}

// A scratch database is a fresh file; nothing is dropped, its folder goes with the test.
const EngineClient& sqlite_client() {
  static const EngineClient client = {
      .available = [] { return true; },
      .make =
          [](const fs::path& dir, const std::string&) {
            return ScratchPlace{"main", make_sqlite_file(dir, "scratch.sqlite", "PRAGMA user_version = 1;")};
          },
      .drop = [](const ScratchPlace&) {},
      .profile =
          [](const ScratchPlace& place) {
            return Json{
                {"name", "scratch"}, {"type", "sqlite"}, {"filePath", place.file.string()}, {"database", "main"}};
          },
      .load =
          [](const ScratchPlace& place, const std::string& sql) {
            make_sqlite_file(place.file.parent_path(), place.file.filename().string(), sql);
          },
      .native = [](const ScratchPlace& place,
                   const std::string& sql) { return sqlite_rows(place.file, sql, "<NULL>"); },
  };
  return client;
}

}  // namespace zorva::test
