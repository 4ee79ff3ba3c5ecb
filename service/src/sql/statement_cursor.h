#pragma once
// A cursor over the significant tokens of one statement, for recognising the MySQL-only statements
// the workbench sends (used by the reader of MySQL-form statements, db/mysql_form.h).
#include "sql/lexer.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorva::sql {

struct QualifiedName {
  std::string schema;  // "" when not given
  std::string name;
};

inline bool is_name(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedIdent; }

struct Cursor {
  std::vector<Token> sig;
  size_t at = 0;
  bool done() const { return at >= sig.size(); }
  const Token* peek(size_t ahead = 0) const { return at + ahead < sig.size() ? &sig[at + ahead] : nullptr; }
  bool word(const char* w, size_t ahead = 0) const {
    const Token* t = peek(ahead);
    return t && t->kind == TokenKind::Word && upper(t->text) == w;
  }
  bool punct(const char* p, size_t ahead = 0) const {
    const Token* t = peek(ahead);
    return t && (t->kind == TokenKind::Punct) && t->text == p;
  }
  bool accept_word(const char* w) {
    if (!word(w)) return false;
    ++at;
    return true;
  }
  bool accept_punct(const char* p) {
    if (!punct(p)) return false;
    ++at;
    return true;
  }
  // name or schema.name
  bool name(QualifiedName& out) {
    const Token* a = peek();
    if (!a || !is_name(*a)) return false;
    if (punct(".", 1) && peek(2) && is_name(*peek(2))) {
      out.schema = identifier_value(*a);
      out.name = identifier_value(*peek(2));
      at += 3;
    } else {
      out.schema.clear();
      out.name = identifier_value(*a);
      at += 1;
    }
    return true;
  }
  bool name_list(std::vector<QualifiedName>& out) {
    do {
      QualifiedName n;
      if (!name(n)) return false;
      out.push_back(n);
    } while (accept_punct(","));
    return true;
  }
};

inline Cursor cursor_of(std::string_view statement, Dialect dialect) {
  Cursor c;
  for (const auto& t : tokenize(statement, dialect))
    if (is_significant(t)) c.sig.push_back(t);
  return c;
}

// `name` between `quote`s, an inner `quote` doubled: the one quoting of names every dialect uses.
inline std::string quote_with(std::string_view name, char quote) {
  std::string out(1, quote);
  for (char ch : name) {
    if (ch == quote) out += quote;
    out += ch;
  }
  return out + quote;
}

}  // namespace zorva::sql
