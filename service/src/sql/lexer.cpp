#include "sql/lexer.h"

#include <cctype>
#include <stdexcept>
#include <utility>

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

std::string first_keyword(std::string_view statement, Dialect dialect) {
  for (const auto& token : tokenize(statement, dialect)) {
    if (!is_significant(token)) continue;
    if (token.kind == TokenKind::Word) return upper(token.text);
    if (token.kind == TokenKind::Punct && token.text == "(") continue;  // (SELECT …) UNION …
    return "";
  }
  return "";
}

std::vector<std::string> split_statements(std::string_view sql, Dialect dialect) {
  const auto tokens = tokenize(sql, dialect);
  std::vector<std::string> out;
  size_t start = 0;               // offset where the current statement begins
  bool has_content = false;       // a significant token since `start`
  std::vector<std::string> head;  // first significant words of the statement, upper-cased
  bool compound = false;
  int depth = 0;
  auto finish = [&](size_t end) {
    if (has_content) {
      std::string_view text = sql.substr(start, end - start);
      size_t b = text.find_first_not_of(" \t\r\n");
      size_t e = text.find_last_not_of(" \t\r\n");
      out.emplace_back(text.substr(b, e - b + 1));
    }
    has_content = false;
    head.clear();
    compound = false;
    depth = 0;
  };
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.kind == TokenKind::Semicolon && depth == 0) {
      finish(t.offset);
      start = t.offset + 1;
      continue;
    }
    if (!is_significant(t)) {
      // MySQL runs the contents of /*! … */ comments: such a comment is a statement of its own.
      if (t.kind == TokenKind::Comment && (t.text.rfind("/*!", 0) == 0 || t.text.rfind("/*M!", 0) == 0))
        has_content = true;
      continue;
    }
    has_content = true;
    if (t.kind != TokenKind::Word) {
      if (head.size() < 8) head.push_back(std::string(t.text));
      continue;
    }
    const std::string word = upper(t.text);
    if (head.size() < 8) {
      head.push_back(word);
      if (!compound && head.front() == "CREATE" &&
          (word == "PROCEDURE" || word == "FUNCTION" || word == "TRIGGER" || word == "EVENT"))
        compound = true;
    }
    if (!compound) continue;
    if (word == "BEGIN" || word == "CASE") {
      ++depth;
    } else if (word == "END" && depth > 0) {
      // END IF / END LOOP / END WHILE / END REPEAT close blocks that were not counted.
      size_t next = k + 1;
      while (next < tokens.size() && !is_significant(tokens[next])) ++next;
      const std::string after =
          next < tokens.size() && tokens[next].kind == TokenKind::Word ? upper(tokens[next].text) : "";
      if (after != "IF" && after != "LOOP" && after != "WHILE" && after != "REPEAT" && after != "FOR") --depth;
    }
  }
  finish(sql.size());
  return out;
}

namespace {

bool blank_before_on_line(std::string_view text, size_t offset) {
  while (offset > 0) {
    const char c = text[offset - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
    --offset;
  }
  return true;
}

bool has_statement(std::string_view piece, Dialect dialect) {
  for (const auto& t : tokenize(piece, dialect)) {
    if (is_significant(t)) return true;
    if (t.kind == TokenKind::Comment && (t.text.rfind("/*!", 0) == 0 || t.text.rfind("/*M!", 0) == 0)) return true;
  }
  return false;
}

std::string trimmed(std::string_view text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  const size_t e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

// Cuts `region` at each `delimiter` outside quotes and comments.
void split_at(std::string_view region, const std::vector<Token>& tokens, const std::string& delimiter, Dialect dialect,
              std::vector<std::string>& out) {
  std::vector<std::pair<size_t, size_t>> protected_ranges;
  for (const auto& t : tokens) {
    if (t.offset >= region.size()) break;
    if (t.kind == TokenKind::String || t.kind == TokenKind::QuotedIdent || t.kind == TokenKind::Comment)
      protected_ranges.emplace_back(t.offset, t.offset + t.text.size());
  }
  size_t start = 0;
  size_t range = 0;
  for (size_t i = 0; i < region.size();) {
    while (range < protected_ranges.size() && protected_ranges[range].second <= i) ++range;
    if (range < protected_ranges.size() && protected_ranges[range].first <= i) {
      i = protected_ranges[range].second;
      continue;
    }
    if (region.compare(i, delimiter.size(), delimiter) == 0) {
      std::string_view piece = region.substr(start, i - start);
      if (has_statement(piece, dialect)) out.push_back(trimmed(piece));
      i += delimiter.size();
      start = i;
      continue;
    }
    ++i;
  }
  std::string_view piece = region.substr(start);
  if (has_statement(piece, dialect)) out.push_back(trimmed(piece));
}

}  // namespace

std::vector<std::string> split_script(std::string_view sql, Dialect dialect) {
  std::vector<std::string> out;
  std::string delimiter = ";";
  size_t pos = 0;
  while (pos <= sql.size()) {
    const std::string_view rest = sql.substr(pos);
    const auto tokens = tokenize(rest, dialect);
    size_t command = std::string_view::npos;
    for (const auto& t : tokens) {
      if (t.kind == TokenKind::Word && upper(t.text) == "DELIMITER" && blank_before_on_line(rest, t.offset)) {
        command = t.offset;
        break;
      }
    }
    const std::string_view region = rest.substr(0, command);
    if (delimiter == ";") {
      for (auto& s : split_statements(region, dialect)) out.push_back(std::move(s));
    } else {
      split_at(region, tokens, delimiter, dialect, out);
    }
    if (command == std::string_view::npos) break;
    const size_t eol = rest.find('\n', command);
    const std::string line =
        trimmed(rest.substr(command + 9, eol == std::string_view::npos ? std::string_view::npos : eol - command - 9));
    const std::string next = line.substr(0, line.find_first_of(" \t"));
    if (next.empty()) throw std::runtime_error("DELIMITER needs a delimiter after it");
    delimiter = next;
    if (eol == std::string_view::npos) break;
    pos += eol + 1;
  }
  return out;
}

}  // namespace zorva::sql
