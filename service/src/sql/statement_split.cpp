// Statements cut out of a script: at top-level ';' (quotes, comments and the BEGIN … END bodies of
// routines, triggers and events stay whole), or at the delimiter a `DELIMITER` line sets. Only the
// lexer's tokens decide where a cut falls; the statements keep their text byte for byte.
#include "sql/lexer.h"

#include <stdexcept>
#include <utility>

namespace zorva::sql {
namespace {

// MySQL runs the contents of /*! … */ comments: such a comment is a statement of its own.
bool executable_comment(const Token& token) {
  return token.kind == TokenKind::Comment && (token.text.rfind("/*!", 0) == 0 || token.text.rfind("/*M!", 0) == 0);
}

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
    if (executable_comment(t)) return true;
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

StatementHead statement_head(std::string_view statement, Dialect dialect, size_t max_words) {
  StatementHead head;
  bool keyword_done = false;
  bool words_done = max_words == 0;
  for (const auto& token : tokenize(statement, dialect)) {
    if (keyword_done && words_done) break;
    if (!is_significant(token)) continue;
    const bool word = token.kind == TokenKind::Word;
    if (!words_done) {
      if (word) head.words.push_back(upper(token.text));
      words_done = !word || head.words.size() >= max_words;
    }
    if (keyword_done) continue;
    if (word) {
      head.keyword = upper(token.text);
      keyword_done = true;
    } else if (token.kind != TokenKind::Punct || token.text != "(") {  // (SELECT …) UNION …
      keyword_done = true;
    }
  }
  return head;
}

std::string first_keyword(std::string_view statement, Dialect dialect) {
  return statement_head(statement, dialect, 0).keyword;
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
      if (executable_comment(t)) has_content = true;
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
