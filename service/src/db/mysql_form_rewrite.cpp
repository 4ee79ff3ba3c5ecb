// The lexical level of the reader of MySQL-form statements: backtick names, LIMIT a, b, binary and bit
// literals, 0x… values, LIKE on any column and the information_schema reads, written as the engine's
// dialect says; and UPDATE/DELETE … LIMIT n cut to the write its filter decides.
#include "db/mysql_form.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

namespace zorva {
namespace {

using sql::is_name;
using sql::QualifiedName;
using sql::Token;
using sql::TokenKind;
using sql::upper;

bool is_punct(const Token* t, std::string_view p) { return t && t->kind == TokenKind::Punct && t->text == p; }
bool is_word(const Token* t, std::string_view w) { return t && t->kind == TokenKind::Word && upper(t->text) == w; }

// Words that follow a table reference, so that a name after `information_schema.X` is an alias only when
// it is not one of them (AS starts an alias).
const std::set<std::string>& clause_words() {
  static const std::set<std::string> words = {"WHERE",  "ORDER",     "GROUP",  "LIMIT",  "JOIN",    "ON",   "LEFT",
                                              "RIGHT",  "INNER",     "OUTER",  "CROSS",  "NATURAL", "FULL", "UNION",
                                              "EXCEPT", "INTERSECT", "HAVING", "WINDOW", "USING"};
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

// 0x… or bit digits as a decimal number; "" when a digit is not of the base or the value does not fit in
// 64 bits (the engine then reads the text as it stands and reports it).
std::string decimal_of(std::string_view digits, int base) {
  if (digits.size() > (base == 16 ? 16u : 64u)) return "";
  std::uint64_t value = 0;
  for (char ch : digits) {
    const int d = ch >= '0' && ch <= '9'                          ? ch - '0'
                  : std::isxdigit(static_cast<unsigned char>(ch)) ? (ch | 0x20) - 'a' + 10
                                                                  : base;
    if (d >= base) return "";
    value = value * base + d;
  }
  return std::to_string(value);
}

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

}  // namespace

// UPDATE … LIMIT n / DELETE … LIMIT n without its ORDER BY and LIMIT, and n; "" when the statement has
// no such LIMIT.
std::string limited_write(std::string_view statement, const sql::Cursor& c, std::int64_t& limit) {
  const bool update = c.word("UPDATE");
  if (!update && !(c.word("DELETE") && c.word("FROM", 1))) return "";
  // Top-level positions of the clauses.
  int depth = 0;
  size_t set_at = 0, order_at = 0, limit_at = 0;
  for (size_t k = 0; k < c.sig.size(); ++k) {
    const Token& t = c.sig[k];
    if (t.kind == TokenKind::Punct && t.text == "(") ++depth;
    if (t.kind == TokenKind::Punct && t.text == ")") --depth;
    if (depth != 0 || t.kind != TokenKind::Word) continue;
    const std::string w = upper(t.text);
    if (w == "SET" && !set_at) set_at = k;
    if (w == "ORDER" && is_word(k + 1 < c.sig.size() ? &c.sig[k + 1] : nullptr, "BY") && !order_at) order_at = k;
    if (w == "LIMIT") limit_at = k;
    if (w == "RETURNING" || w == "USING" || (w == "FROM" && update)) return "";
  }
  if (!limit_at || limit_at + 2 != c.sig.size() || c.sig[limit_at + 1].kind != TokenKind::Number) return "";
  if (update && !set_at) return "";
  const std::string count(c.sig[limit_at + 1].text);
  if (count.empty() || count.size() > 18 || count.find_first_not_of("0123456789") != std::string::npos) return "";
  limit = std::stoll(count);
  const Token& last = c.sig[(order_at ? order_at : limit_at) - 1];
  return std::string(statement.substr(0, last.offset + last.text.size()));
}

std::string rewrite_mysql_form(std::string_view statement, const MysqlFormDialect& dialect, SqlSource source) {
  const NativeForms& reads = dialect.native();
  const bool workspace = source == SqlSource::Workspace;
  const auto tokens = sql::tokenize(statement, dialect.lexical());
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
    if (is_name(t) && upper(sql::identifier_value(t)) == "INFORMATION_SCHEMA" && is_punct(next, ".")) {
      reads_information_schema = true;
      const Token* table = s + 2 < sig.size() && is_name(*sig[s + 2]) ? sig[s + 2] : nullptr;
      std::string view = table ? dialect.information_schema_view(upper(sql::identifier_value(*table))) : "";
      if (!view.empty()) {
        const Token* after = s + 3 < sig.size() ? sig[s + 3] : nullptr;
        const bool has_alias = after && is_name(*after) &&
                               (after->kind == TokenKind::QuotedIdent || !clause_words().count(upper(after->text)));
        if (!has_alias) view += " AS " + upper(sql::identifier_value(*table));
        edits.push_back(Edit{t.offset, table->offset + table->text.size(), view});
        s += 2;
        continue;
      }
    }
    if (!reads.backtick_names && t.kind == TokenKind::QuotedIdent && t.text.front() == '`')
      replace(t, dialect.quote_name(sql::identifier_value(t)));
    if (t.kind == TokenKind::Word) {
      const std::string w = upper(t.text);
      if (w == "VALUES" || w == "VALUE") values_depth = depth;
      if (w == "SET" && depth == 0) in_set = true;
      if ((w == "WHERE" || w == "ORDER" || w == "LIMIT" || w == "RETURNING") && depth == 0) in_set = false;
      if (w == "_BINARY" && next && next->kind == TokenKind::String && !next->unterminated &&
          next->text.front() == '\'') {
        edits.push_back(Edit{t.offset, next->offset + next->text.size(),
                             dialect.binary_literal(hex_of(sql::string_value(*next, dialect.lexical())))});
        ++s;
        continue;
      }
      // LIMIT a, b → the engine's clause for b rows after a
      if (!reads.limit_pair && w == "LIMIT" && s + 3 < sig.size() && is_punct(sig[s + 2], ",")) {
        const Token& a = *sig[s + 1];
        const Token& b = *sig[s + 3];
        const bool plain = (a.kind == TokenKind::Number || a.kind == TokenKind::Param) &&
                           (b.kind == TokenKind::Number || b.kind == TokenKind::Param);
        if (plain) {
          edits.push_back(Edit{t.offset, b.offset + b.text.size(), dialect.limit_offset(b.text, a.text)});
          s += 3;
          continue;
        }
      }
      // The filter bar compares every column as text: `col` [NOT] LIKE … → CAST(`col` AS TEXT) [NOT] LIKE …
      if (!reads.like_on_any_type && w == "LIKE" && s > 0) {
        size_t last = s - 1;
        if (is_word(sig[last], "NOT") && last > 0) --last;
        // Only the front end's form (a backtick name): SQL written for the engine keeps its meaning.
        if (sig[last]->kind == TokenKind::QuotedIdent && sig[last]->text.front() == '`') {
          size_t first = last;
          while (first >= 2 && is_punct(sig[first - 1], ".") && is_name(*sig[first - 2])) first -= 2;
          const Token& end = *sig[last];
          edits.push_back(Edit{sig[first]->offset, sig[first]->offset, "CAST("});
          edits.push_back(Edit{end.offset + end.text.size(), end.offset + end.text.size(), " AS TEXT)"});
        }
      }
    }
    // The workspace's editors write a binary value as 0x… or X'…' standing alone as a value; elsewhere,
    // and in the user's text, each keeps the engine's own meaning where it has one (SQLite's 0x… is a
    // number, PostgreSQL's X'…' a bit string); 0x…, which PostgreSQL does not read, is a value there too.
    const bool hex_number = t.kind == TokenKind::HexNumber && (workspace || !reads.hex_numbers);
    const bool hex_string = t.kind == TokenKind::HexString && workspace && !reads.hex_string_values;
    if (hex_number || hex_string) {
      if (t.unterminated) continue;
      const bool end = !next || next->kind == TokenKind::Semicolon;
      const bool in_values_item = values_depth >= 0 && depth == values_depth + 1 &&
                                  (is_punct(prev, "(") || is_punct(prev, ",")) &&
                                  (is_punct(next, ",") || is_punct(next, ")"));
      const bool in_set_item =
          in_set && depth == 0 && is_punct(prev, "=") &&
          (end || is_punct(next, ",") || is_word(next, "WHERE") || is_word(next, "ORDER") || is_word(next, "LIMIT"));
      std::string digits = t.kind == TokenKind::HexNumber ? std::string(t.text.substr(2))
                                                          : std::string(t.text.substr(2, t.text.size() - 3));
      if (in_values_item || in_set_item) {
        if (digits.size() % 2) digits.insert(digits.begin(), '0');
        replace(t, dialect.binary_literal(digits));
      } else if (t.kind == TokenKind::HexNumber && !reads.hex_numbers && workspace) {
        // MySQL reads 0x10 as a number here; PostgreSQL 15 refuses it (the user's text gets its refusal).
        const std::string value = decimal_of(digits, 16);
        if (!value.empty()) replace(t, value);
      }
      continue;
    }
    if (t.kind == TokenKind::BitString && !t.unterminated) {
      const bool quoted = t.text[0] != '0';  // b'101' rather than 0b101
      if (quoted && reads.quoted_bit_strings) continue;
      const std::string_view digits = quoted ? t.text.substr(2, t.text.size() - 3) : t.text.substr(2);
      const std::string value = digits.empty() ? "0" : decimal_of(digits, 2);
      if (!value.empty()) replace(t, value);
    }
  }

  // information_schema reads keep MySQL's upper-case keys: SELECT TABLE_NAME, … FROM … → "TABLE_NAME".
  if (!reads.upper_case_catalogue_keys && workspace && reads_information_schema && !sig.empty() &&
      is_word(sig[0], "SELECT")) {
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
      if (word == upper(word) && word.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos &&
          !is_word(&t, "DISTINCT"))
        edits.push_back(Edit{t.offset + t.text.size(), t.offset + t.text.size(), " AS " + dialect.quote_name(word)});
    }
  }
  return apply(statement, std::move(edits));
}

}  // namespace zorva
