#include "sql/sqlite_dialect.h"

#include "sql/lexer.h"

#include <cstdint>
#include <set>

namespace zorva::sql {
namespace {

const char* kColumnsView =
    "(SELECT 'def' AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, m.name AS TABLE_NAME, p.name AS COLUMN_NAME, "
    "p.cid + 1 AS ORDINAL_POSITION, p.dflt_value AS COLUMN_DEFAULT, "
    "CASE WHEN p.\"notnull\" = 1 OR p.pk > 0 THEN 'NO' ELSE 'YES' END AS IS_NULLABLE, "
    "lower(CASE WHEN instr(p.type, '(') > 0 THEN trim(substr(p.type, 1, instr(p.type, '(') - 1)) ELSE p.type END) AS "
    "DATA_TYPE, "
    "lower(p.type) AS COLUMN_TYPE, CASE WHEN p.pk > 0 THEN 'PRI' ELSE '' END AS COLUMN_KEY, '' AS EXTRA, "
    "'' AS COLUMN_COMMENT FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
    "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\')";

const char* kTablesView =
    "(SELECT 'def' AS TABLE_CATALOG, 'main' AS TABLE_SCHEMA, name AS TABLE_NAME, "
    "CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE, "
    "CASE type WHEN 'view' THEN NULL ELSE 'SQLite' END AS ENGINE, NULL AS TABLE_ROWS, NULL AS DATA_LENGTH, "
    "NULL AS TABLE_COLLATION, '' AS TABLE_COMMENT FROM sqlite_master "
    "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\')";

const std::set<std::string>& clause_words() {
  static const std::set<std::string> words = {"WHERE",  "ORDER",     "GROUP",  "LIMIT",  "JOIN",    "ON",   "LEFT",
                                              "RIGHT",  "INNER",     "OUTER",  "CROSS",  "NATURAL", "FULL", "UNION",
                                              "EXCEPT", "INTERSECT", "HAVING", "WINDOW", "USING",   "AS"};
  return words;
}

std::string hex_of(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

Cursor cursor_of(std::string_view statement) { return cursor_of(statement, Dialect::SQLite); }

SqlitePlan error(const std::string& message) {
  SqlitePlan plan;
  plan.kind = SqlitePlan::Kind::Error;
  plan.message = message;
  return plan;
}

SqlitePlan native(std::vector<std::string> statements) {
  SqlitePlan plan;
  plan.kind = SqlitePlan::Kind::Native;
  plan.statements = std::move(statements);
  return plan;
}

SqlitePlan with_kind(SqlitePlan::Kind kind) {
  SqlitePlan plan;
  plan.kind = kind;
  return plan;
}

std::string text_of_rest(std::string_view statement, const Cursor& c) {
  if (c.done()) return "";
  return std::string(statement.substr(c.peek()->offset));
}

}  // namespace

std::string sqlite_quote(const std::string& identifier) { return quote_double(identifier); }

std::string sqlite_qualified(const QualifiedName& name) {
  return name.schema.empty() ? sqlite_quote(name.name) : sqlite_quote(name.schema) + "." + sqlite_quote(name.name);
}

std::string rewrite_for_sqlite(std::string_view statement) {
  const auto tokens = tokenize(statement, Dialect::SQLite);
  std::vector<size_t> sig;
  for (size_t k = 0; k < tokens.size(); ++k)
    if (is_significant(tokens[k])) sig.push_back(k);
  std::string out;
  out.reserve(statement.size() + 16);
  int depth = 0;
  int values_depth = -1;  // paren depth of a VALUES list, -1 outside one
  bool in_set = false;
  size_t copied = 0;  // source offset copied so far
  auto replace = [&](size_t from, size_t to, const std::string& with) {
    out.append(statement.substr(copied, from - copied));
    out += with;
    copied = to;
  };
  for (size_t s = 0; s < sig.size(); ++s) {
    const Token& t = tokens[sig[s]];
    const Token* prev = s > 0 ? &tokens[sig[s - 1]] : nullptr;
    const Token* next = s + 1 < sig.size() ? &tokens[sig[s + 1]] : nullptr;
    if (t.kind == TokenKind::Punct && t.text == "(") ++depth;
    if (t.kind == TokenKind::Punct && t.text == ")") {
      --depth;
      if (values_depth >= 0 && depth < values_depth) values_depth = -1;
    }
    if (t.kind == TokenKind::Word) {
      const std::string w = upper(t.text);
      if (w == "VALUES" || w == "VALUE") values_depth = depth;
      if (w == "SET" && depth == 0) in_set = true;
      if ((w == "WHERE" || w == "ORDER" || w == "LIMIT") && depth == 0) in_set = false;
      if (w == "_BINARY" && next && next->kind == TokenKind::String && !next->unterminated) {
        replace(t.offset, next->offset + next->text.size(), "X'" + hex_of(string_value(*next, Dialect::SQLite)) + "'");
        ++s;
        continue;
      }
    }
    if (is_name(t) && upper(identifier_value(t)) == "INFORMATION_SCHEMA" && next && next->kind == TokenKind::Punct &&
        next->text == "." && s + 2 < sig.size() && is_name(tokens[sig[s + 2]])) {
      const Token& table = tokens[sig[s + 2]];
      const std::string which = upper(identifier_value(table));
      if (which == "COLUMNS" || which == "TABLES") {
        const Token* after = s + 3 < sig.size() ? &tokens[sig[s + 3]] : nullptr;
        bool has_alias = after && is_name(*after) &&
                         (after->kind == TokenKind::QuotedIdent || !clause_words().count(upper(after->text)) ||
                          upper(after->text) == "AS");
        std::string view = which == "COLUMNS" ? kColumnsView : kTablesView;
        if (!has_alias) view += " AS " + which;
        replace(t.offset, table.offset + table.text.size(), view);
        s += 2;
        continue;
      }
    }
    if (t.kind == TokenKind::BitString && !t.unterminated) {
      std::string_view digits = t.text;
      if (digits.size() > 1 && (digits[0] == 'b' || digits[0] == 'B'))
        digits = digits.substr(2, digits.size() - 3);
      else
        digits = digits.substr(2);
      if (digits.size() <= 63) {
        std::uint64_t value = 0;
        for (char ch : digits) value = value * 2 + (ch == '1');
        replace(t.offset, t.offset + t.text.size(), std::to_string(value));
      }
      continue;
    }
    if (t.kind == TokenKind::HexNumber) {
      auto is_p = [](const Token* x, std::string_view p) { return x && x->kind == TokenKind::Punct && x->text == p; };
      const bool end = !next || next->kind == TokenKind::Semicolon;
      const bool in_values_item = values_depth >= 0 && depth == values_depth + 1 &&
                                  (is_p(prev, "(") || is_p(prev, ",")) && (is_p(next, ",") || is_p(next, ")"));
      const bool in_set_item =
          in_set && depth == 0 && is_p(prev, "=") &&
          (end || is_p(next, ",") ||
           (next && next->kind == TokenKind::Word &&
            (upper(next->text) == "WHERE" || upper(next->text) == "ORDER" || upper(next->text) == "LIMIT")));
      if (in_values_item || in_set_item) {
        std::string digits(t.text.substr(2));
        if (digits.size() % 2) digits.insert(digits.begin(), '0');
        replace(t.offset, t.offset + t.text.size(), "X'" + upper(digits) + "'");
      }
      continue;
    }
  }
  out.append(statement.substr(copied));
  return out;
}

SqlitePlan plan_for_sqlite(std::string_view statement) {
  Cursor c = cursor_of(statement);
  if (c.done()) return with_kind(SqlitePlan::Kind::NoOp);
  const std::string one_db = "SQLite keeps one database per file: ";

  if (c.word("CREATE") && (c.word("DATABASE", 1) || c.word("SCHEMA", 1)))
    return error(one_db + "CREATE DATABASE is not supported (attach another file as a new connection instead)");
  if (c.word("ALTER") && (c.word("DATABASE", 1) || c.word("SCHEMA", 1)))
    return error(one_db + "ALTER DATABASE is not supported");
  if (c.word("DROP") && (c.word("DATABASE", 1) || c.word("SCHEMA", 1)))
    return error(one_db + "DROP DATABASE is not supported");

  if (c.word("USE")) {
    ++c.at;
    QualifiedName db;
    if (c.name(db) && db.name == "main" && c.done()) return with_kind(SqlitePlan::Kind::NoOp);
    return error(one_db + "USE can only name \"main\"");
  }

  if (c.word("START") && c.word("TRANSACTION", 1) && c.sig.size() == 2) return native({"BEGIN"});

  if (c.accept_word("SET")) {
    c.accept_word("SESSION") || c.accept_word("LOCAL");
    const Token* var = c.peek();
    std::string name = var ? upper(var->text) : "";
    if (name.rfind("@@", 0) == 0) name = name.substr(2);
    if (name.rfind("SESSION.", 0) == 0) name = name.substr(8);
    if (name == "FOREIGN_KEY_CHECKS") {
      ++c.at;
      if (c.accept_punct("=") || c.accept_punct(":=")) {
        const Token* value = c.peek();
        if (value && c.at + 1 == c.sig.size()) {
          const std::string v = upper(value->text);
          if (v == "0" || v == "OFF" || v == "1" || v == "ON") {
            SqlitePlan plan = with_kind(SqlitePlan::Kind::ForeignKeys);
            plan.enable = v == "1" || v == "ON";
            return plan;
          }
        }
      }
      return error("SET FOREIGN_KEY_CHECKS takes 0 or 1");
    }
    return error("SET " + std::string(var ? var->text : "") + " is a MySQL setting that SQLite does not have");
  }

  if (c.accept_word("TRUNCATE")) {
    c.accept_word("TABLE");
    SqlitePlan plan = with_kind(SqlitePlan::Kind::Truncate);
    if (!c.name(plan.target) || !c.done()) return error("TRUNCATE TABLE expects one table name");
    return plan;
  }

  if (c.word("DROP") && c.word("TABLE", 1)) {
    Cursor d = c;
    d.at = 2;
    const bool if_exists = d.word("IF") && d.word("EXISTS", 1);
    if (if_exists) d.at += 2;
    std::vector<QualifiedName> names;
    if (d.name_list(names) && names.size() > 1) {
      d.accept_word("RESTRICT") || d.accept_word("CASCADE");
      if (d.done()) {
        std::vector<std::string> statements;
        for (const auto& n : names)
          statements.push_back(std::string("DROP TABLE ") + (if_exists ? "IF EXISTS " : "") + sqlite_qualified(n));
        return native(statements);
      }
    }
  }

  if (c.word("CREATE") && c.word("TABLE", 1)) {
    Cursor d = c;
    d.at = 2;
    if (d.word("IF") && d.word("NOT", 1) && d.word("EXISTS", 2)) d.at += 3;
    SqlitePlan plan = with_kind(SqlitePlan::Kind::CreateLike);
    if (d.name(plan.target)) {
      const bool paren = d.accept_punct("(");
      if (d.accept_word("LIKE") && d.name(plan.source) && (!paren || d.accept_punct(")")) && d.done()) return plan;
    }
  }

  if (c.word("CREATE") && c.word("OR", 1) && c.word("REPLACE", 2)) {
    Cursor d = c;
    d.at = 3;
    // Skip ALGORITHM=…, DEFINER=…, SQL SECURITY … that MySQL allows here.
    while (!d.done() && !d.word("VIEW")) ++d.at;
    if (d.accept_word("VIEW")) {
      QualifiedName view;
      const size_t name_at = d.at;
      if (d.name(view)) {
        std::string rest = std::string(statement.substr(c.sig[name_at].offset));
        return native({"DROP VIEW IF EXISTS " + sqlite_qualified(view), rewrite_for_sqlite("CREATE VIEW " + rest)});
      }
    }
  }

  if (c.accept_word("RENAME")) {
    if (!c.accept_word("TABLE")) return error("RENAME expects TABLE");
    std::vector<std::string> statements;
    do {
      QualifiedName from, to;
      if (!c.name(from) || !c.accept_word("TO") || !c.name(to)) return error("RENAME TABLE expects `a` TO `b`");
      if (!to.schema.empty() && to.schema != (from.schema.empty() ? "main" : from.schema))
        return error(one_db + "a table cannot move to another database");
      statements.push_back("ALTER TABLE " + sqlite_qualified(from) + " RENAME TO " + sqlite_quote(to.name));
    } while (c.accept_punct(","));
    if (!c.done()) return error("RENAME TABLE expects `a` TO `b`");
    return native(statements);
  }

  for (const char* op : {"ANALYZE", "CHECK", "OPTIMIZE", "REPAIR"}) {
    if (!c.word(op)) continue;
    Cursor d = c;
    d.at = 1;
    d.accept_word("NO_WRITE_TO_BINLOG") || d.accept_word("LOCAL");
    if (!d.accept_word("TABLE")) break;  // SQLite's own ANALYZE [name]
    SqlitePlan plan = with_kind(SqlitePlan::Kind::Maintenance);
    plan.operation = op;
    if (!d.name_list(plan.tables)) return error(std::string(op) + " TABLE expects table names");
    // Options such as QUICK, EXTENDED, USE_FRM have no SQLite meaning and are ignored.
    return plan;
  }

  if (c.accept_word("SHOW")) {
    if (c.word("DATABASES") || c.word("SCHEMAS")) {
      ++c.at;
      return with_kind(SqlitePlan::Kind::ShowDatabases);
    }
    Cursor d = c;
    const bool full = d.accept_word("FULL");
    if (d.word("PROCESSLIST")) return error("SHOW PROCESSLIST is not supported on SQLite: it has no server sessions");
    if (d.accept_word("TABLES")) {
      SqlitePlan plan = with_kind(SqlitePlan::Kind::ShowTables);
      plan.full = full;
      if (d.accept_word("FROM") || d.accept_word("IN")) {
        QualifiedName db;
        if (!d.name(db)) return error("SHOW TABLES FROM expects a database name");
        plan.target.schema = db.name;
      }
      if (d.accept_word("LIKE")) {
        const Token* p = d.peek();
        if (!p || p->kind != TokenKind::String) return error("SHOW TABLES LIKE expects a text pattern");
        plan.pattern = string_value(*p, Dialect::SQLite);
        ++d.at;
      }
      if (!d.done()) return error("This form of SHOW TABLES is not supported on SQLite");
      return plan;
    }
    if (c.accept_word("CREATE")) {
      if (c.accept_word("TABLE") || c.accept_word("VIEW")) {
        SqlitePlan plan = with_kind(SqlitePlan::Kind::ShowCreate);
        if (c.name(plan.target) && c.done()) return plan;
      }
      return error("SHOW CREATE on SQLite supports TABLE and VIEW");
    }
    std::string rest = text_of_rest(statement, c);
    return error("SHOW " + rest.substr(0, rest.find_first_of(" \t\r\n")) +
                 " is a MySQL statement that SQLite does not have");
  }

  return native({rewrite_for_sqlite(statement)});
}

}  // namespace zorva::sql
