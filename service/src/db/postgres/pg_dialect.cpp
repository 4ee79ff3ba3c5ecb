#include "db/postgres/pg_dialect.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace zorva::pg {
namespace {

using sql::Cursor;
using sql::Dialect;
using sql::is_name;
using sql::Token;
using sql::TokenKind;
using sql::upper;

std::string hex_of(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string bytea_literal(const std::string& hex_digits) { return "'\\x" + hex_digits + "'::bytea"; }

bool is_punct(const Token* t, std::string_view p) { return t && t->kind == TokenKind::Punct && t->text == p; }
bool is_word(const Token* t, std::string_view w) { return t && t->kind == TokenKind::Word && upper(t->text) == w; }

// A text edit on the source: replace [from, to) with `text` (from == to inserts).
struct Edit {
  size_t from, to;
  std::string text;
};

std::string apply(std::string_view source, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    if (a.from != b.from) return a.from < b.from;
    return (a.from == a.to) > (b.from == b.to);  // an insertion goes before a replacement at the same place
  });
  std::string out;
  out.reserve(source.size() + 32);
  size_t copied = 0;
  for (const auto& e : edits) {
    if (e.from < copied) continue;  // overlapping edit: the first one wins
    out.append(source.substr(copied, e.from - copied));
    out += e.text;
    copied = e.to;
  }
  out.append(source.substr(copied));
  return out;
}

// 0x… or 0b… digits as a decimal number ("" when it does not fit in 64 bits).
std::string decimal_of(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > (base == 16 ? 16u : 64u)) return "";
  std::uint64_t value = 0;
  for (char ch : digits) {
    const int d = ch >= '0' && ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
    value = value * base + d;
  }
  return std::to_string(value);
}

PgPlan error(const std::string& message) {
  PgPlan plan;
  plan.kind = PgPlan::Kind::Error;
  plan.message = message;
  return plan;
}

PgPlan native(std::vector<std::string> statements) {
  PgPlan plan;
  plan.statements = std::move(statements);
  return plan;
}

PgPlan with_kind(PgPlan::Kind kind) {
  PgPlan plan;
  plan.kind = kind;
  return plan;
}

// UPDATE … LIMIT n / DELETE … LIMIT n → the rows picked by ctid in a subquery with the same filter.
// Returns "" when the statement has no such LIMIT.
std::string limited_write(std::string_view statement, const Cursor& c) {
  const bool update = c.word("UPDATE");
  if (!update && !(c.word("DELETE") && c.word("FROM", 1))) return "";
  // Top-level positions of the clauses.
  int depth = 0;
  size_t set_at = 0, where_at = 0, order_at = 0, limit_at = 0;
  for (size_t k = 0; k < c.sig.size(); ++k) {
    const Token& t = c.sig[k];
    if (t.kind == TokenKind::Punct && t.text == "(") ++depth;
    if (t.kind == TokenKind::Punct && t.text == ")") --depth;
    if (depth != 0 || t.kind != TokenKind::Word) continue;
    const std::string w = upper(t.text);
    if (w == "SET" && !set_at) set_at = k;
    if (w == "WHERE" && !where_at) where_at = k;
    if (w == "ORDER" && is_word(k + 1 < c.sig.size() ? &c.sig[k + 1] : nullptr, "BY") && !order_at) order_at = k;
    if (w == "LIMIT") limit_at = k;
    if (w == "RETURNING" || w == "USING" || (w == "FROM" && update)) return "";
  }
  if (!limit_at || limit_at + 2 != c.sig.size() || c.sig[limit_at + 1].kind != TokenKind::Number) return "";
  if (update && !set_at) return "";
  const size_t table_from = update ? 1 : 2;
  const size_t table_to = update ? set_at : (where_at ? where_at : order_at ? order_at : limit_at);
  if (table_to <= table_from) return "";
  auto text = [&](size_t from_sig, size_t to_sig) {  // source text of significant tokens [from, to)
    const Token& a = c.sig[from_sig];
    const Token& b = c.sig[to_sig - 1];
    return std::string(statement.substr(a.offset, b.offset + b.text.size() - a.offset));
  };
  const std::string table = text(table_from, table_to);
  const size_t head_end = where_at ? where_at : order_at ? order_at : limit_at;
  const std::string head = text(0, head_end);
  const std::string filter = where_at ? " " + text(where_at, order_at ? order_at : limit_at) : "";
  const std::string order = order_at ? " " + text(order_at, limit_at) : "";
  const std::string count(c.sig[limit_at + 1].text);
  const std::string select = "SELECT ctid FROM " + table + filter + order + " LIMIT " + count;
  if (count == "1") return head + " WHERE ctid = (" + select + ")";
  return head + " WHERE ctid = ANY(ARRAY(" + select + "))";
}

}  // namespace

std::string qualified(const QualifiedName& name) {
  return name.schema.empty() ? sql::quote_double(name.name)
                             : sql::quote_double(name.schema) + "." + sql::quote_double(name.name);
}

std::string literal(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

std::string rewrite_for_postgres(std::string_view statement) {
  const auto tokens = sql::tokenize(statement, Dialect::PostgreSQL);
  std::vector<const Token*> sig;
  for (const auto& t : tokens)
    if (sql::is_significant(t)) sig.push_back(&t);
  std::vector<Edit> edits;
  auto replace = [&](const Token& t, std::string text) {
    edits.push_back(Edit{t.offset, t.offset + t.text.size(), std::move(text)});
  };

  bool reads_information_schema = false;
  int depth = 0;
  int values_depth = -1;  // paren depth of a VALUES list, -1 outside one
  bool in_set = false;
  for (size_t s = 0; s < sig.size(); ++s) {
    const Token& t = *sig[s];
    const Token* prev = s > 0 ? sig[s - 1] : nullptr;
    const Token* next = s + 1 < sig.size() ? sig[s + 1] : nullptr;
    if (t.kind == TokenKind::Punct && t.text == "(") ++depth;
    if (t.kind == TokenKind::Punct && t.text == ")") {
      --depth;
      if (values_depth >= 0 && depth < values_depth) values_depth = -1;
    }
    if (t.kind == TokenKind::QuotedIdent && t.text.front() == '`') {
      replace(t, sql::quote_double(sql::identifier_value(t)));
    }
    if (is_name(t) && upper(sql::identifier_value(t)) == "INFORMATION_SCHEMA" && is_punct(next, "."))
      reads_information_schema = true;
    if (t.kind == TokenKind::Word) {
      const std::string w = upper(t.text);
      if (w == "VALUES" || w == "VALUE") values_depth = depth;
      if (w == "SET" && depth == 0) in_set = true;
      if ((w == "WHERE" || w == "ORDER" || w == "LIMIT" || w == "RETURNING") && depth == 0) in_set = false;
      if (w == "_BINARY" && next && next->kind == TokenKind::String && !next->unterminated &&
          next->text.front() == '\'') {
        edits.push_back(Edit{t.offset, next->offset + next->text.size(),
                             bytea_literal(hex_of(sql::string_value(*next, Dialect::PostgreSQL)))});
        ++s;
        continue;
      }
      // LIMIT a, b → LIMIT b OFFSET a
      if (w == "LIMIT" && s + 3 < sig.size() && is_punct(sig[s + 2], ",")) {
        const Token& a = *sig[s + 1];
        const Token& b = *sig[s + 3];
        const bool plain = (a.kind == TokenKind::Number || a.kind == TokenKind::Param) &&
                           (b.kind == TokenKind::Number || b.kind == TokenKind::Param);
        if (plain) {
          edits.push_back(
              Edit{a.offset, b.offset + b.text.size(), std::string(b.text) + " OFFSET " + std::string(a.text)});
          s += 3;
          continue;
        }
      }
      // The filter bar compares every column as text: `col` [NOT] LIKE … → CAST(`col` AS TEXT) [NOT] LIKE …
      if (w == "LIKE" && s > 0) {
        size_t last = s - 1;
        if (is_word(sig[last], "NOT") && last > 0) --last;
        // Only the front end's form (a backtick name): SQL written for PostgreSQL keeps its meaning.
        if (sig[last]->kind == TokenKind::QuotedIdent && sig[last]->text.front() == '`') {
          size_t first = last;
          while (first >= 2 && is_punct(sig[first - 1], ".") && is_name(*sig[first - 2])) first -= 2;
          const Token& end = *sig[last];
          edits.push_back(Edit{sig[first]->offset, sig[first]->offset, "CAST("});
          edits.push_back(Edit{end.offset + end.text.size(), end.offset + end.text.size(), " AS TEXT)"});
        }
      }
    }
    if (t.kind == TokenKind::HexNumber || t.kind == TokenKind::HexString) {
      const bool end = !next || next->kind == TokenKind::Semicolon;
      const bool in_values_item = values_depth >= 0 && depth == values_depth + 1 &&
                                  (is_punct(prev, "(") || is_punct(prev, ",")) &&
                                  (is_punct(next, ",") || is_punct(next, ")"));
      const bool in_set_item =
          in_set && depth == 0 && is_punct(prev, "=") &&
          (end || is_punct(next, ",") || is_word(next, "WHERE") || is_word(next, "ORDER") || is_word(next, "LIMIT"));
      std::string digits = t.kind == TokenKind::HexNumber ? std::string(t.text.substr(2))
                                                          : std::string(t.text.substr(2, t.text.size() - 3));
      for (auto& ch : digits) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (t.unterminated) continue;
      if (in_values_item || in_set_item) {
        if (digits.size() % 2) digits.insert(digits.begin(), '0');
        replace(t, bytea_literal(digits));
      } else if (t.kind == TokenKind::HexNumber) {
        // MySQL reads 0x10 as a number here; PostgreSQL 15 would read "0 AS x10".
        const std::string value = decimal_of(digits, 16);
        if (!value.empty()) replace(t, value);
      }
      continue;
    }
    if (t.kind == TokenKind::BitString && !t.unterminated && t.text.size() > 2 && t.text[0] == '0') {
      const std::string value = decimal_of(t.text.substr(2), 2);
      if (!value.empty()) replace(t, value);
    }
  }

  // information_schema reads keep MySQL's upper-case keys: SELECT TABLE_NAME, … FROM … → "TABLE_NAME".
  if (reads_information_schema && !sig.empty() && is_word(sig[0], "SELECT")) {
    int d = 0;
    for (size_t s = 1; s < sig.size(); ++s) {
      const Token& t = *sig[s];
      if (t.kind == TokenKind::Punct && t.text == "(") ++d;
      if (t.kind == TokenKind::Punct && t.text == ")") --d;
      if (d != 0) continue;
      if (is_word(&t, "FROM")) break;
      const Token* next = s + 1 < sig.size() ? sig[s + 1] : nullptr;
      const Token* prev = sig[s - 1];
      const bool item_end = is_punct(next, ",") || is_word(next, "FROM");
      const bool item_start = is_punct(prev, ",") || is_word(prev, "SELECT") || is_word(prev, "DISTINCT") ||
                              (is_punct(prev, ".") && s >= 2);
      if (t.kind != TokenKind::Word || !item_end || !item_start) continue;
      const std::string word(t.text);
      if (word == sql::upper(word) && word.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos &&
          !is_word(&t, "DISTINCT"))
        edits.push_back(Edit{t.offset + t.text.size(), t.offset + t.text.size(), " AS " + sql::quote_double(word)});
    }
  }
  return apply(statement, std::move(edits));
}

PgPlan plan_for_postgres(std::string_view statement) {
  Cursor c = sql::cursor_of(statement, Dialect::PostgreSQL);
  if (c.done()) return native({});
  auto charset_words = [](Cursor d) {
    for (; !d.done(); ++d.at)
      if (d.word("CHARACTER") || d.word("CHARSET") || d.word("COLLATE") || d.word("DEFAULT")) return true;
    return false;
  };

  // S1–S3: a front-end database is a schema.
  if (c.word("CREATE") && (c.word("DATABASE", 1) || (c.word("SCHEMA", 1) && charset_words(c)))) {
    Cursor d = c;
    d.at = 2;
    const bool if_not_exists = d.word("IF") && d.word("NOT", 1) && d.word("EXISTS", 2);
    if (if_not_exists) d.at += 3;
    QualifiedName name;
    if (!d.name(name)) return error("CREATE DATABASE expects a name");
    // CHARACTER SET and COLLATE belong to the whole PostgreSQL database; a schema has neither.
    return native(
        {std::string("CREATE SCHEMA ") + (if_not_exists ? "IF NOT EXISTS " : "") + sql::quote_double(name.name)});
  }
  if (c.word("ALTER") && (c.word("DATABASE", 1) || c.word("SCHEMA", 1)) && charset_words(c))
    return error(
        "ALTER DATABASE … CHARACTER SET / COLLATE is not supported on PostgreSQL: the character set and collation "
        "belong to the whole PostgreSQL database, not to a schema");
  if (c.word("DROP") && c.word("DATABASE", 1)) {
    Cursor d = c;
    d.at = 2;
    const bool if_exists = d.word("IF") && d.word("EXISTS", 1);
    if (if_exists) d.at += 2;
    QualifiedName name;
    if (!d.name(name) || !d.done()) return error("DROP DATABASE expects one name");
    return native(
        {std::string("DROP SCHEMA ") + (if_exists ? "IF EXISTS " : "") + sql::quote_double(name.name) + " CASCADE"});
  }

  if (c.word("USE")) {
    ++c.at;
    PgPlan plan = with_kind(PgPlan::Kind::Use);
    if (!c.name(plan.target) || !plan.target.schema.empty() || !c.done()) return error("USE expects one schema name");
    return plan;
  }

  // S4
  if (c.word("SET")) {
    Cursor d = c;
    d.at = 1;
    d.accept_word("SESSION") || d.accept_word("LOCAL");
    const Token* var = d.peek();
    std::string name = var ? upper(var->text) : "";
    if (name.rfind("@@", 0) == 0) name = name.substr(2);
    if (name.rfind("SESSION.", 0) == 0) name = name.substr(8);
    if (name == "FOREIGN_KEY_CHECKS") {
      ++d.at;
      if (d.accept_punct("=") || d.accept_punct(":=")) {
        const Token* value = d.peek();
        if (value && d.at + 1 == d.sig.size()) {
          const std::string v = upper(value->text);
          if (v == "0" || v == "OFF" || v == "1" || v == "ON") {
            PgPlan plan = with_kind(PgPlan::Kind::ForeignKeys);
            plan.enable = v == "1" || v == "ON";
            return plan;
          }
        }
      }
      return error("SET FOREIGN_KEY_CHECKS takes 0 or 1");
    }
  }

  // S5
  if (c.word("TRUNCATE")) {
    Cursor d = c;
    d.at = 1;
    d.accept_word("TABLE");
    std::vector<QualifiedName> names;
    if (d.name_list(names) && d.done()) {
      std::string text = "TRUNCATE TABLE ";
      for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + qualified(names[i]);
      return native({text + " RESTART IDENTITY"});
    }
  }

  // S7
  if (c.word("CREATE") && c.word("TABLE", 1)) {
    Cursor d = c;
    d.at = 2;
    if (d.word("IF") && d.word("NOT", 1) && d.word("EXISTS", 2)) d.at += 3;
    PgPlan plan = with_kind(PgPlan::Kind::CreateLike);
    if (d.name(plan.target)) {
      const bool paren = d.accept_punct("(");
      if (d.accept_word("LIKE") && d.name(plan.source) && (!paren || d.accept_punct(")")) && d.done()) return plan;
    }
  }

  // S9
  if (c.word("RENAME") && c.word("TABLE", 1)) {
    c.at = 2;
    std::vector<std::string> statements;
    do {
      QualifiedName from, to;
      if (!c.name(from) || !c.accept_word("TO") || !c.name(to)) return error("RENAME TABLE expects `a` TO `b`");
      QualifiedName current = from;
      if (!to.schema.empty() && to.schema != from.schema) {
        statements.push_back("ALTER TABLE " + qualified(from) + " SET SCHEMA " + sql::quote_double(to.schema));
        current.schema = to.schema;
      }
      if (to.name != from.name)
        statements.push_back("ALTER TABLE " + qualified(current) + " RENAME TO " + sql::quote_double(to.name));
    } while (c.accept_punct(","));
    if (!c.done()) return error("RENAME TABLE expects `a` TO `b`");
    return native(statements);
  }

  // S10
  for (const char* op : {"ANALYZE", "CHECK", "OPTIMIZE", "REPAIR"}) {
    if (!c.word(op)) continue;
    Cursor d = c;
    d.at = 1;
    d.accept_word("NO_WRITE_TO_BINLOG") || d.accept_word("LOCAL");
    if (!d.accept_word("TABLE")) break;  // PostgreSQL's own ANALYZE [name]
    PgPlan plan = with_kind(PgPlan::Kind::Maintenance);
    plan.operation = op;
    if (!d.name_list(plan.tables)) return error(std::string(op) + " TABLE expects table names");
    return plan;
  }

  // S11, S12, S18; any other SHOW is PostgreSQL's own (SHOW search_path).
  if (c.word("SHOW")) {
    Cursor d = c;
    d.at = 1;
    if ((d.word("DATABASES") || d.word("SCHEMAS")) && d.sig.size() == 2) return with_kind(PgPlan::Kind::ShowDatabases);
    const bool full = d.accept_word("FULL");
    if (d.word("PROCESSLIST") && d.at + 1 == d.sig.size()) return with_kind(PgPlan::Kind::ShowProcesslist);
    if (d.accept_word("TABLES")) {
      PgPlan plan = with_kind(PgPlan::Kind::ShowTables);
      if (d.accept_word("FROM") || d.accept_word("IN")) {
        QualifiedName db;
        if (!d.name(db)) return error("SHOW TABLES FROM expects a database name");
        plan.target.schema = db.name;
      }
      if (d.accept_word("LIKE")) {
        const Token* p = d.peek();
        if (!p || p->kind != TokenKind::String) return error("SHOW TABLES LIKE expects a text pattern");
        plan.pattern = sql::string_value(*p, Dialect::PostgreSQL);
        ++d.at;
      }
      if (!d.done()) return error("This form of SHOW TABLES is not supported on PostgreSQL");
      return plan;
    }
    if (!full && d.accept_word("CREATE")) {
      if (d.accept_word("TABLE") || d.accept_word("VIEW")) {
        PgPlan plan = with_kind(PgPlan::Kind::ShowCreate);
        if (d.name(plan.target) && d.done()) return plan;
      }
      return error("SHOW CREATE on PostgreSQL supports TABLE and VIEW");
    }
  }

  const std::string limited = limited_write(statement, c);
  if (!limited.empty()) return native({rewrite_for_postgres(limited)});
  return native({rewrite_for_postgres(statement)});
}

}  // namespace zorva::pg
