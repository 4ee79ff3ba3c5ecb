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

std::vector<Token> tokenize(std::string_view s, Dialect dialect) {
  std::vector<Token> tokens;
  const bool mysql = dialect == Dialect::MySQL;
  const bool pg = dialect == Dialect::PostgreSQL;
  size_t i = 0;
  const size_t n = s.size();
  auto push = [&](TokenKind kind, size_t start, size_t end, bool unterminated = false) {
    tokens.push_back(Token{kind, s.substr(start, end - start), start, unterminated});
  };
  // Reads a quoted run starting at s[i] == quote; returns the end (past the closing quote).
  auto quoted = [&](size_t start, char close, bool backslash, bool& unterminated) {
    size_t j = start + 1;
    while (j < n) {
      char c = s[j];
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
  };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t start = i;
    if (std::isspace(c)) {
      while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      push(TokenKind::Space, start, i);
      continue;
    }
    const bool dash_comment = c == '-' && i + 1 < n && s[i + 1] == '-' &&
                              (!mysql || i + 2 >= n || std::isspace(static_cast<unsigned char>(s[i + 2])) ||
                               std::iscntrl(static_cast<unsigned char>(s[i + 2])));
    if (dash_comment || (mysql && c == '#')) {
      while (i < n && s[i] != '\n') ++i;
      push(TokenKind::Comment, start, i);
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      if (pg) {
        // PostgreSQL nests block comments.
        int depth = 0;
        size_t j = i;
        while (j < n) {
          if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') {
            ++depth;
            j += 2;
          } else if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') {
            j += 2;
            if (--depth == 0) break;
          } else {
            ++j;
          }
        }
        i = j;
        push(TokenKind::Comment, start, i, depth != 0);
        continue;
      }
      size_t end = s.find("*/", i + 2);
      bool open = end == std::string_view::npos;
      i = open ? n : end + 2;
      push(TokenKind::Comment, start, i, open);
      continue;
    }
    if (pg && (c == 'e' || c == 'E') && i + 1 < n && s[i + 1] == '\'') {
      bool open = false;
      i = quoted(i + 1, '\'', true, open);
      push(TokenKind::String, start, i, open);
      continue;
    }
    if (pg && c == '$') {
      // $$…$$ or $tag$…$tag$ (a tag is an identifier without '$'); $1 is a parameter.
      size_t j = i + 1;
      if (j < n &&
          (std::isalpha(static_cast<unsigned char>(s[j])) || s[j] == '_' || static_cast<unsigned char>(s[j]) >= 0x80)) {
        while (
            j < n && s[j] != '$' &&
            (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || static_cast<unsigned char>(s[j]) >= 0x80))
          ++j;
      }
      if (j < n && s[j] == '$') {
        const std::string_view tag = s.substr(i, j + 1 - i);
        const size_t close = s.find(tag, j + 1);
        const bool open = close == std::string_view::npos;
        i = open ? n : close + tag.size();
        push(TokenKind::String, start, i, open);
        continue;
      }
    }
    if (c == '\'') {
      bool open = false;
      i = quoted(i, '\'', mysql, open);
      push(TokenKind::String, start, i, open);
      continue;
    }
    if (c == '"') {
      bool open = false;
      i = quoted(i, '"', mysql, open);
      push(mysql ? TokenKind::String : TokenKind::QuotedIdent, start, i, open);
      continue;
    }
    if (c == '`') {
      bool open = false;
      i = quoted(i, '`', false, open);
      push(TokenKind::QuotedIdent, start, i, open);
      continue;
    }
    if (c == '[' && dialect == Dialect::SQLite) {
      bool open = false;
      i = quoted(i, ']', false, open);
      push(TokenKind::QuotedIdent, start, i, open);
      continue;
    }
    if ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '\'') {
      bool open = false;
      i = quoted(i + 1, '\'', false, open);
      push(TokenKind::HexString, start, i, open);
      continue;
    }
    if ((c == 'b' || c == 'B') && i + 1 < n && s[i + 1] == '\'') {
      bool open = false;
      i = quoted(i + 1, '\'', false, open);
      push(TokenKind::BitString, start, i, open);
      continue;
    }
    if (c == '0' && i + 2 < n && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      size_t j = i + 2;
      while (j < n && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j >= n || !word_char(static_cast<unsigned char>(s[j]))) {
        i = j;
        push(TokenKind::HexNumber, start, i);
        continue;
      }
    }
    if (c == '0' && i + 2 < n && (s[i + 1] == 'b' || s[i + 1] == 'B') && (s[i + 2] == '0' || s[i + 2] == '1')) {
      size_t j = i + 2;
      while (j < n && (s[j] == '0' || s[j] == '1')) ++j;
      if (j >= n || !word_char(static_cast<unsigned char>(s[j]))) {
        i = j;
        push(TokenKind::BitString, start, i);
        continue;
      }
    }
    if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
          i = j;
          while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      // "1abc" is a bare identifier in MySQL; keep the run together.
      if (i < n && word_char(static_cast<unsigned char>(s[i])) && !std::isdigit(static_cast<unsigned char>(s[i]))) {
        while (i < n && word_char(static_cast<unsigned char>(s[i]))) ++i;
        push(TokenKind::Word, start, i);
      } else {
        push(TokenKind::Number, start, i);
      }
      continue;
    }
    if (word_char(c)) {
      while (i < n && word_char(static_cast<unsigned char>(s[i]))) ++i;
      push(TokenKind::Word, start, i);
      continue;
    }
    if (c == '?' ||
        ((c == ':' || c == '@' || c == '$') && i + 1 < n && word_char(static_cast<unsigned char>(s[i + 1])))) {
      ++i;
      if (c == '@' && i < n && s[i] == '@') ++i;
      while (i < n && (word_char(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      push(TokenKind::Param, start, i);
      continue;
    }
    if (c == ';') {
      ++i;
      push(TokenKind::Semicolon, start, i);
      continue;
    }
    static const char* pairs[] = {"<=>", "<=", ">=", "<>", "!=", "::", "||", "&&", "<<", ">>", ":="};
    size_t len = 1;
    for (const char* p : pairs) {
      std::string_view pv(p);
      if (s.substr(i, pv.size()) == pv) {
        len = pv.size();
        break;
      }
    }
    i += len;
    push(TokenKind::Punct, start, i);
  }
  return tokens;
}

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
  if (t.front() == 'e' || t.front() == 'E') {  // E'…': backslash escapes as in MySQL
    t.remove_prefix(1);
    dialect = Dialect::MySQL;
  }
  const char quote = t.front();
  std::string_view inner = t.substr(1, t.size() - (token.unterminated ? 1 : 2));
  std::string out;
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (dialect == Dialect::MySQL && c == '\\' && i + 1 < inner.size()) {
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
