// Statements cut out of a script: at top-level ';' (quotes, comments and the BEGIN … END bodies of
// routines, triggers and events stay whole), or at the delimiter a `DELIMITER` line sets. Only the
// lexer's tokens decide where a cut falls; the statements keep their text byte for byte.
#include "sql/lexer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zorva::sql {
namespace {

// MySQL runs the contents of /*! … */ comments: such a comment is a statement of its own.
bool executable_comment(const Token& token) {
  return token.kind == TokenKind::Comment && (token.text.rfind("/*!", 0) == 0 || token.text.rfind("/*M!", 0) == 0);
}

// Whether only blanks stand before `offset` on its line; the text before `text` counts as a line start
// when `line_start` is set.
bool blank_before_on_line(std::string_view text, size_t offset, bool line_start = true) {
  while (offset > 0) {
    const char c = text[offset - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t' && c != '\r') return false;
    --offset;
  }
  return line_start;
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

// Cuts `region` at each `delimiter` outside quotes and comments (`count` of `tokens` lie in it). With
// `complete` false the region may go on past its end: its last piece is left uncut, and the offset
// where that piece begins is returned.
size_t split_at(std::string_view region, const std::vector<Token>& tokens, size_t count, const std::string& delimiter,
                Dialect dialect, bool complete, std::vector<std::string>& out) {
  std::vector<std::pair<size_t, size_t>> protected_ranges;
  for (size_t k = 0; k < count; ++k) {
    const Token& t = tokens[k];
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
  if (!complete) return start;
  std::string_view piece = region.substr(start);
  if (has_statement(piece, dialect)) out.push_back(trimmed(piece));
  return region.size();
}

// Cuts `sql` at top-level ';' (`count` of `tokens` lie in it). With `complete` false the text may go on
// past its end: only statements closed by a ';' are cut, and the offset where the rest begins is
// returned.
size_t split_at_semicolons(std::string_view sql, const std::vector<Token>& tokens, size_t count, Dialect dialect,
                           bool complete, std::vector<std::string>& out, bool line_start = true) {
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
  const char command_prefix = client_commands(dialect).prefix;
  for (size_t k = 0; k < count; ++k) {
    const Token& t = tokens[k];
    if (t.kind == TokenKind::Semicolon && depth == 0) {
      finish(t.offset);
      start = t.offset + 1;
      continue;
    }
    // A client's command line (psql's \c db) is a statement of its own, ended by the end of its line.
    if (!has_content && command_prefix && t.kind == TokenKind::Punct && t.text.size() == 1 &&
        t.text[0] == command_prefix && blank_before_on_line(sql, t.offset, line_start)) {
      const size_t eol = sql.find('\n', t.offset);
      if (eol == std::string_view::npos && !complete) return start;  // the rest of the line is not known yet
      const size_t end = eol == std::string_view::npos ? sql.size() : eol;
      // Only a line that opens no quote or comment: otherwise the tokens read past its end would depend
      // on where the text was cut, and the line is left to the server as it stands.
      const std::string_view line = sql.substr(t.offset, end - t.offset);
      if (line.find_first_of("'\"`$[") != std::string_view::npos || line.find("/*") != std::string_view::npos) {
        has_content = true;
        continue;
      }
      start = t.offset;
      has_content = true;
      finish(end);
      start = end;
      while (k + 1 < count && tokens[k + 1].offset < end) ++k;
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
      while (next < count && !is_significant(tokens[next])) ++next;
      if (next >= count && !complete) return start;  // the word after END is not known yet
      const std::string after = next < count && tokens[next].kind == TokenKind::Word ? upper(tokens[next].text) : "";
      if (after != "IF" && after != "LOOP" && after != "WHILE" && after != "REPEAT" && after != "FOR") --depth;
    }
  }
  if (!complete) return start;
  finish(sql.size());
  return sql.size();
}

// The tokens at the end of an unfinished text that more text may still change ("-" may become "--",
// a word or a number may go on): cuts are made only before them.
constexpr size_t kUnsettledTokens = 2;

}  // namespace

size_t cut_script(std::string_view sql, Dialect dialect, ScriptState& state, bool complete,
                  std::vector<std::string>& out) {
  size_t pos = 0;
  bool line_start = state.line_start;
  for (;;) {
    const std::string_view rest = sql.substr(pos);
    const auto tokens = tokenize(rest, dialect);
    const size_t settled = complete ? tokens.size() : tokens.size() - std::min(tokens.size(), kUnsettledTokens);
    const size_t settled_end = settled < tokens.size() ? tokens[settled].offset : rest.size();
    // The first `DELIMITER` command line, when its whole line has arrived.
    size_t command = std::string_view::npos;
    size_t eol = std::string_view::npos;
    bool command_whole = false;
    size_t before_command = settled;
    for (size_t k = 0; k < settled; ++k) {
      const Token& t = tokens[k];
      if (t.kind == TokenKind::Word && upper(t.text) == "DELIMITER" &&
          blank_before_on_line(rest, t.offset, line_start)) {
        command = t.offset;
        before_command = k;
        eol = rest.find('\n', command);
        command_whole = complete || (eol != std::string_view::npos && eol < settled_end);
        break;
      }
    }
    const std::string_view region = rest.substr(0, command == std::string_view::npos ? settled_end : command);
    const bool region_complete = complete || command_whole;
    const size_t done =
        state.delimiter == ";"
            ? split_at_semicolons(region, tokens, before_command, dialect, region_complete, out, line_start)
            : split_at(region, tokens, before_command, state.delimiter, dialect, region_complete, out);
    if (!region_complete) {
      state.line_start = blank_before_on_line(rest, done, line_start);
      return pos + done;
    }
    if (command == std::string_view::npos) return sql.size();
    const std::string line =
        trimmed(rest.substr(command + 9, eol == std::string_view::npos ? std::string_view::npos : eol - command - 9));
    const std::string next = line.substr(0, line.find_first_of(" \t"));
    if (next.empty()) throw std::runtime_error("DELIMITER needs a delimiter after it");
    state.delimiter = next;
    if (eol == std::string_view::npos) return sql.size();
    pos += eol + 1;
    line_start = true;
    state.line_start = true;
  }
}

ClientCommands client_commands(Dialect dialect) {
  switch (dialect) {
    case Dialect::PostgreSQL:
      return {'\\', "psql"};
    case Dialect::SQLite:
      return {'.', "sqlite3"};
    case Dialect::MySQL:
      break;
  }
  return {0, ""};
}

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
  split_at_semicolons(sql, tokens, tokens.size(), dialect, true, out);
  return out;
}

std::vector<std::string> split_script(std::string_view sql, Dialect dialect) {
  std::vector<std::string> out;
  ScriptState state;
  cut_script(sql, dialect, state, true, out);
  return out;
}

void ScriptSplitter::feed(std::string_view text) {
  pending_.append(text);
  if (pending_.size() < scan_at_) return;
  const size_t done = cut_script(pending_, dialect_, state_, false, ready_);
  pending_.erase(0, done);
  // The next look waits until as much text again has arrived, so a long statement is not re-read for
  // every block it spans.
  scan_at_ = look_every_ == 0 ? 0 : pending_.size() + std::max(pending_.size(), look_every_);
}

void ScriptSplitter::finish() {
  cut_script(pending_, dialect_, state_, true, ready_);
  pending_.clear();
  pending_.shrink_to_fit();
  scan_at_ = 0;
}

std::vector<std::string> ScriptSplitter::take() {
  std::vector<std::string> out;
  out.swap(ready_);
  return out;
}

}  // namespace zorva::sql
