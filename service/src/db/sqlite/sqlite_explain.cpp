// EXPLAIN on SQLite: EXPLAIN QUERY PLAN read into the table steps of MySQL's EXPLAIN JSON, with row
// estimates counted on the real tables behind the aliases.
#include "db/sqlite/sqlite_session.h"

#include "db/dialect.h"

#include <map>
#include <set>
#include <stdexcept>

namespace zorva::sqlite {

using sql::Token;

Json SqliteSession::explain(const std::string&, const std::string& statement) {
  const std::string explained = explained_statement(statement, sqlite_dialect());
  // Aliases of the FROM and JOIN items, so that row estimates count the real table.
  std::map<std::string, std::string> aliases;
  {
    std::vector<Token> sig;
    for (const auto& t : sql::tokenize(explained, sql::Dialect::SQLite))
      if (sql::is_significant(t)) sig.push_back(t);
    auto is_name = [](const Token& t) {
      return t.kind == sql::TokenKind::Word || t.kind == sql::TokenKind::QuotedIdent;
    };
    static const std::set<std::string> clause = {"WHERE", "ORDER", "GROUP",  "LIMIT", "JOIN",  "ON",
                                                 "LEFT",  "RIGHT", "INNER",  "OUTER", "CROSS", "NATURAL",
                                                 "FULL",  "UNION", "HAVING", "USING", "WINDOW"};
    for (size_t k = 0; k + 1 < sig.size(); ++k) {
      const std::string word = sql::upper(sig[k].text);
      if ((word != "FROM" && word != "JOIN") || !is_name(sig[k + 1])) continue;
      size_t at = k + 1;
      std::string table = sql::identifier_value(sig[at]);
      if (at + 2 < sig.size() && sig[at + 1].text == "." && is_name(sig[at + 2])) {
        at += 2;
        table = sql::identifier_value(sig[at]);
      }
      size_t alias_at = at + 1;
      if (alias_at < sig.size() && sql::upper(sig[alias_at].text) == "AS") ++alias_at;
      if (alias_at < sig.size() && is_name(sig[alias_at]) &&
          (sig[alias_at].kind == sql::TokenKind::QuotedIdent || !clause.count(sql::upper(sig[alias_at].text))))
        aliases[sql::identifier_value(sig[alias_at])] = table;
    }
  }
  Statement q(db_, "EXPLAIN QUERY PLAN " + explained);
  Json nested = Json::array();
  for (int rc; (rc = sqlite3_step(q.get())) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) throw QueryFailed(sqlite3_errmsg(db_));
    const std::string detail = column_text(q.get(), 3);
    // "SCAN t", "SCAN t USING COVERING INDEX i", "SEARCH t USING INDEX i (a=?)",
    // "SEARCH t USING INTEGER PRIMARY KEY (rowid=?)"
    const bool scan = detail.rfind("SCAN ", 0) == 0;
    const bool search = detail.rfind("SEARCH ", 0) == 0;
    if (!scan && !search) continue;
    std::string rest = detail.substr(scan ? 5 : 7);
    std::string table = rest.substr(0, rest.find(' '));
    if (table == "TABLE") {  // older form "SCAN TABLE t"
      rest = rest.substr(6);
      table = rest.substr(0, rest.find(' '));
    }
    // A search's condition, "(a=?)" or "(rowid>? AND rowid<?)": equality only is a lookup, a comparison
    // a range.
    const auto open = rest.rfind('(');
    const std::string condition = open == std::string::npos ? "" : rest.substr(open);
    const bool range = condition.find_first_of("<>") != std::string::npos;
    std::string key;
    std::string access = scan ? "ALL" : range ? "range" : "ref";
    auto using_index = rest.find("INDEX ");
    if (rest.find("INTEGER PRIMARY KEY") != std::string::npos || rest.find("USING PRIMARY KEY") != std::string::npos) {
      key = "PRIMARY";
      if (!scan && !range) access = "eq_ref";
    } else if (using_index != std::string::npos) {
      key = rest.substr(using_index + 6);
      key = key.substr(0, key.find(' '));
      if (key.empty() || key.front() == '(') key = "(automatic index)";  // AUTOMATIC [COVERING] INDEX (x=?)
      if (scan) access = "index";
    }
    Json entry = Json{{"table_name", table}, {"access_type", access}, {"filtered", "100.00"}, {"detail", detail}};
    // A scan reads the whole table, so its count is the table's; SQLite estimates nothing for a search,
    // and none is made up.
    if (scan) {
      try {
        const std::string real = aliases.count(table) ? aliases[table] : table;
        Statement count(db_, "SELECT COUNT(*) FROM main." + sqlite_dialect().quote_name(real));
        if (sqlite3_step(count.get()) == SQLITE_ROW) {
          const std::int64_t rows = sqlite3_column_int64(count.get(), 0);
          entry["rows_examined_per_scan"] = rows;
          entry["rows"] = rows;
        }
      } catch (const std::exception&) {
      }
    }
    if (!key.empty()) {
      entry["key"] = key;
      entry["possible_keys"] = Json::array({key});
    }
    nested.push_back(Json{{"table", entry}});
  }
  // SQLite's planner reports no cost, so the plan carries none.
  return Json{{"query_block", {{"select_id", 1}, {"nested_loop", nested}}}};
}

}  // namespace zorva::sqlite
