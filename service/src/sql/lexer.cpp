// The SQL lexer: tokens are views of the source text, never rewritten, so that whatever a caller does
// not change passes on byte for byte; each dialect's quoting is undone only when a token's value is asked for.
#include "sql/lexer.h"

#include <cctype>

namespace zorva::sql {
namespace {

bool word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

}  // namespace

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// What sets one lexical family apart from the others; the families are told apart here only.
struct LexRules {
  bool hash_comments = false;          // # to the end of the line, and -- only before a blank (MySQL)
  bool backslash_escapes = false;      // \ escapes inside '…' and "…" (MySQL)
  bool double_quoted_strings = false;  // "…" is a string, not a name (MySQL)
  bool nested_comments = false;        // /* /* */ */ (PostgreSQL)
  bool escape_strings = false;         // E'…' with backslash escapes (PostgreSQL)
  bool dollar_quotes = false;          // $$…$$ and $tag$…$tag$ (PostgreSQL)
  bool bracket_names = false;          // […] (SQLite)
};

LexRules rules_of(Dialect dialect) {
  LexRules r;
  if (dialect == Dialect::MySQL) r.hash_comments = r.backslash_escapes = r.double_quoted_strings = true;
  if (dialect == Dialect::PostgreSQL) r.nested_comments = r.escape_strings = r.dollar_quotes = true;
  if (dialect == Dialect::SQLite) r.bracket_names = true;
  return r;
}

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// One pass over the text: each read_* takes the token at `i` when it is of its kind.
class Scanner {
 public:
  Scanner(std::string_view text, Dialect dialect) : s(text), n(text.size()), rules(rules_of(dialect)) {}

  std::vector<Token> run() {
    while (i < n) {
      const size_t start = i;
      if (read_space(start) || read_comment(start) || read_quoted(start) || read_number(start) || read_word(start) ||
          read_param(start))
        continue;
      read_punct(start);
    }
    return std::move(tokens);
  }

 private:
  std::string_view s;
  size_t n;
  LexRules rules;
  size_t i = 0;
  std::vector<Token> tokens;

  bool at(size_t j, char c) const { return j < n && s[j] == c; }
  void push(TokenKind kind, size_t start, size_t end, bool unterminated = false) {
    tokens.push_back(Token{kind, s.substr(start, end - start), start, unterminated});
    i = end;
  }

  // The end (past the closing quote) of a quoted run starting at s[start] == its opening quote.
  size_t quoted_end(size_t start, char close, bool backslash, bool& unterminated) const {
    size_t j = start + 1;
    while (j < n) {
      const char c = s[j];
      if (backslash && c == '\\') {
        j += 2;
        continue;
      }
      if (c == close) {
        if (j + 1 < n && s[j + 1] == close && close != ']') {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    unterminated = true;
    return n;
  }
  // A quoted token whose opening quote is at `quote` (after a prefix such as X or E starting at `start`).
  void push_quoted(TokenKind kind, size_t start, size_t quote, char close, bool backslash) {
    bool open = false;
    const size_t end = quoted_end(quote, close, backslash, open);
    push(kind, start, end, open);
  }

  bool read_space(size_t start) {
    if (!space(s[start])) return false;
    size_t j = start;
    while (j < n && space(s[j])) ++j;
    push(TokenKind::Space, start, j);
    return true;
  }

  bool read_comment(size_t start) {
    const char c = s[start];
    const bool dash = c == '-' && at(start + 1, '-') &&
                      (!rules.hash_comments || start + 2 >= n || space(s[start + 2]) ||
                       std::iscntrl(static_cast<unsigned char>(s[start + 2])));
    if (dash || (rules.hash_comments && c == '#')) {
      size_t j = start;
      while (j < n && s[j] != '\n') ++j;
      push(TokenKind::Comment, start, j);
      return true;
    }
    if (c != '/' || !at(start + 1, '*')) return false;
    if (rules.nested_comments) {
      int depth = 0;
      size_t j = start;
      while (j < n) {
        if (s[j] == '/' && at(j + 1, '*')) {
          ++depth;
          j += 2;
        } else if (s[j] == '*' && at(j + 1, '/')) {
          j += 2;
          if (--depth == 0) break;
        } else {
          ++j;
        }
      }
      push(TokenKind::Comment, start, j, depth != 0);
      return true;
    }
    const size_t end = s.find("*/", start + 2);
    const bool open = end == std::string_view::npos;
    push(TokenKind::Comment, start, open ? n : end + 2, open);
    return true;
  }

  // $$…$$ or $tag$…$tag$ (a tag is an identifier without '$'); $1 is a parameter.
  bool read_dollar_quote(size_t start) {
    size_t j = start + 1;
    auto tag_start = [&](char ch) {
      return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_' || static_cast<unsigned char>(ch) >= 0x80;
    };
    auto tag_char = [&](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || static_cast<unsigned char>(ch) >= 0x80;
    };
    if (j < n && tag_start(s[j]))
      while (j < n && s[j] != '$' && tag_char(s[j])) ++j;
    if (!at(j, '$')) return false;
    const std::string_view tag = s.substr(start, j + 1 - start);
    const size_t close = s.find(tag, j + 1);
    const bool open = close == std::string_view::npos;
    push(TokenKind::String, start, open ? n : close + tag.size(), open);
    return true;
  }

  bool read_quoted(size_t start) {
    const char c = s[start];
    const bool quote_next = at(start + 1, '\'');
    if (rules.escape_strings && (c == 'e' || c == 'E') && quote_next) {
      push_quoted(TokenKind::String, start, start + 1, '\'', true);
      return true;
    }
    if (rules.dollar_quotes && c == '$' && read_dollar_quote(start)) return true;
    switch (c) {
      case '\'':
        push_quoted(TokenKind::String, start, start, '\'', rules.backslash_escapes);
        return true;
      case '"':
        push_quoted(rules.double_quoted_strings ? TokenKind::String : TokenKind::QuotedIdent, start, start, '"',
                    rules.backslash_escapes);
        return true;
      case '`':
        push_quoted(TokenKind::QuotedIdent, start, start, '`', false);
        return true;
      default:
        break;
    }
    if (c == '[' && rules.bracket_names) {
      push_quoted(TokenKind::QuotedIdent, start, start, ']', false);
      return true;
    }
    if ((c == 'x' || c == 'X') && quote_next) {
      push_quoted(TokenKind::HexString, start, start + 1, '\'', false);
      return true;
    }
    if ((c == 'b' || c == 'B') && quote_next) {
      push_quoted(TokenKind::BitString, start, start + 1, '\'', false);
      return true;
    }
    return false;
  }

  // 0x1F and 0b101 (when no word character follows), and decimal numbers with a fraction and exponent.
  bool read_number(size_t start) {
    const char c = s[start];
    if (c == '0' && start + 2 < n && (s[start + 1] == 'x' || s[start + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(s[start + 2]))) {
      size_t j = start + 2;
      while (j < n && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j >= n || !word_char(static_cast<unsigned char>(s[j]))) {
        push(TokenKind::HexNumber, start, j);
        return true;
      }
    }
    if (c == '0' && start + 2 < n && (s[start + 1] == 'b' || s[start + 1] == 'B') &&
        (s[start + 2] == '0' || s[start + 2] == '1')) {
      size_t j = start + 2;
      while (j < n && (s[j] == '0' || s[j] == '1')) ++j;
      if (j >= n || !word_char(static_cast<unsigned char>(s[j]))) {
        push(TokenKind::BitString, start, j);
        return true;
      }
    }
    if (!digit(c) && !(c == '.' && start + 1 < n && digit(s[start + 1]))) return false;
    size_t j = start;
    while (j < n && (digit(s[j]) || s[j] == '.')) ++j;
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
      size_t k = j + 1;
      if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
      if (k < n && digit(s[k])) {
        j = k;
        while (j < n && digit(s[j])) ++j;
      }
    }
    // "1abc" is a bare identifier in MySQL; keep the run together.
    if (j < n && word_char(static_cast<unsigned char>(s[j])) && !digit(s[j])) {
      while (j < n && word_char(static_cast<unsigned char>(s[j]))) ++j;
      push(TokenKind::Word, start, j);
    } else {
      push(TokenKind::Number, start, j);
    }
    return true;
  }

  bool read_word(size_t start) {
    if (!word_char(static_cast<unsigned char>(s[start]))) return false;
    size_t j = start;
    while (j < n && word_char(static_cast<unsigned char>(s[j]))) ++j;
    push(TokenKind::Word, start, j);
    return true;
  }

  // ?, :name, @var, @@setting, $1.
  bool read_param(size_t start) {
    const char c = s[start];
    if (!(c == '?' ||
          ((c == ':' || c == '@' || c == '$') && start + 1 < n && word_char(static_cast<unsigned char>(s[start + 1])))))
      return false;
    size_t j = start + 1;
    if (c == '@' && at(j, '@')) ++j;
    while (j < n && (word_char(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
    push(TokenKind::Param, start, j);
    return true;
  }

  void read_punct(size_t start) {
    if (s[start] == ';') {
      push(TokenKind::Semicolon, start, start + 1);
      return;
    }
    static const char* pairs[] = {"<=>", "<=", ">=", "<>", "!=", "::", "||", "&&", "<<", ">>", ":="};
    size_t len = 1;
    for (const char* p : pairs) {
      const std::string_view pv(p);
      if (s.substr(start, pv.size()) == pv) {
        len = pv.size();
        break;
      }
    }
    push(TokenKind::Punct, start, start + len);
  }
};

}  // namespace

std::vector<Token> tokenize(std::string_view s, Dialect dialect) { return Scanner(s, dialect).run(); }

bool backslash_escapes(Dialect dialect) { return rules_of(dialect).backslash_escapes; }

bool is_significant(const Token& token) { return token.kind != TokenKind::Space && token.kind != TokenKind::Comment; }

std::string identifier_value(const Token& token) {
  if (token.kind != TokenKind::QuotedIdent) return std::string(token.text);
  std::string_view t = token.text;
  if (t.size() < 2) return std::string(t);
  const char open = t.front();
  const char close = open == '[' ? ']' : open;
  std::string_view inner = t.substr(1, t.size() - (token.unterminated ? 1 : 2));
  std::string out;
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == close && close != ']' && i + 1 < inner.size() && inner[i + 1] == close) ++i;
  }
  return out;
}

std::string string_value(const Token& token, Dialect dialect) {
  std::string_view t = token.text;
  if (t.size() < 2) return "";
  if (t.front() == '$') {  // $tag$…$tag$ holds its text as it stands
    const size_t tag = t.find('$', 1) + 1;
    if (token.unterminated) return std::string(t.substr(tag));
    return std::string(t.substr(tag, t.size() - 2 * tag));
  }
  bool backslash = backslash_escapes(dialect);
  if (t.front() == 'e' || t.front() == 'E') {  // E'…': backslash escapes as in MySQL
    t.remove_prefix(1);
    backslash = true;
  }
  const char quote = t.front();
  std::string_view inner = t.substr(1, t.size() - (token.unterminated ? 1 : 2));
  std::string out;
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (backslash && c == '\\' && i + 1 < inner.size()) {
      char e = inner[++i];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case '0':
          out += '\0';
          break;
        case 'Z':
          out += '\x1a';
          break;
        case 'b':
          out += '\b';
          break;
        case '%':
          out += "\\%";
          break;
        case '_':
          out += "\\_";
          break;
        default:
          out += e;
      }
      continue;
    }
    if (c == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
    out += c;
  }
  return out;
}

}  // namespace zorva::sql
