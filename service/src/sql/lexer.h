#pragma once
// SQL lexer shared by the statement splitter and the reader of MySQL-form statements. It never changes text: each
// token is a view of the source, so whatever is not rewritten is passed on byte for byte.
#include <string>
#include <string_view>
#include <vector>

namespace zorva::sql {

enum class Dialect {
  MySQL,       // backslash escapes in '…' and "…", '#' comments, "--" needs a following blank
  SQLite,      // standard literals ('' only), "…" and […] are identifiers, no '#' comments
  PostgreSQL,  // as SQLite, plus E'…' (backslash escapes), $tag$…$tag$ bodies and nested /* */; no […]
};

enum class TokenKind {
  Space,
  Comment,      // -- …, # …, /* … */, /*! … */
  String,       // '…' (and "…" in MySQL; E'…' and $tag$…$tag$ in PostgreSQL)
  QuotedIdent,  // `…`, and "…" / […] in SQLite
  Number,
  HexNumber,  // 0x1F
  HexString,  // X'1F'
  BitString,  // b'101', 0b101
  Word,       // keywords and bare identifiers
  Param,      // ?, :name, @name, $name
  Semicolon,
  Punct,
};

struct Token {
  TokenKind kind;
  std::string_view text;
  size_t offset;
  bool unterminated = false;  // a quote or comment that runs to the end of the text
};

std::vector<Token> tokenize(std::string_view sql, Dialect dialect);
// Whether a backslash in a quoted text escapes the next character (the MySQL family).
bool backslash_escapes(Dialect dialect);

// Upper-cased copy of a word.
std::string upper(std::string_view text);
// The identifier a QuotedIdent or Word stands for (quotes removed, doubled quotes undone).
std::string identifier_value(const Token& token);
// The contents of a String token with the dialect's quoting undone.
std::string string_value(const Token& token, Dialect dialect);
bool is_significant(const Token& token);  // neither blank nor comment

// Splits a script into statements at top-level ';' (quotes, comments and the BEGIN … END bodies of
// routines, triggers and events stay whole). Blank and comment-only statements are dropped; each
// statement is returned without its ';' and trimmed.
std::vector<std::string> split_statements(std::string_view sql, Dialect dialect);

// Splits a script file as the command-line clients do: like split_statements, and a line
// `DELIMITER xx` (outside quotes and comments) makes `xx` end statements until the next such line, so
// routine bodies with their own ';' stay whole. Throws std::runtime_error for a DELIMITER line
// without a delimiter.
std::vector<std::string> split_script(std::string_view sql, Dialect dialect);

// Where a script stands between two pieces of it: the delimiter a `DELIMITER` line set, and whether the
// text cut off so far ended at the start of a line.
struct ScriptState {
  std::string delimiter = ";";
  bool line_start = true;
};
// split_script over a script that may go on past the end of `sql` (`complete` false): only the
// statements known to be whole are cut into `out`, and the offset where the uncut rest begins is
// returned; `state` carries on to that rest. With `complete` true the whole text is cut.
size_t cut_script(std::string_view sql, Dialect dialect, ScriptState& state, bool complete,
                  std::vector<std::string>& out);

// A script read in pieces of any size (a piece may end inside a statement, a quoted text, a comment, a
// `DELIMITER` line or a dollar-quoted body), cut into the statements split_script cuts from the whole
// text. It holds the statement under way and what has been cut and not yet taken.
class ScriptSplitter {
 public:
  // The text held is looked at again once `look_every` more bytes (or as many as it holds) have
  // arrived; 0 looks at every piece.
  explicit ScriptSplitter(Dialect dialect, size_t look_every = 64 * 1024)
      : dialect_(dialect), look_every_(look_every) {}
  void feed(std::string_view text);
  // The end of the script: the last statement needs no delimiter after it.
  void finish();
  // The statements cut so far, in order; each is handed out once.
  std::vector<std::string> take();
  // Text held that is not yet cut into statements.
  size_t pending() const { return pending_.size(); }

 private:
  Dialect dialect_;
  size_t look_every_;
  ScriptState state_;
  std::string pending_;
  std::vector<std::string> ready_;
  size_t scan_at_ = 0;
};

// The commands of an engine's command-line client that a script may hold (psql's \c, the sqlite3 shell's
// .read): a line that opens with `prefix` at the start of a statement is one such command, ended by the
// end of its line. `prefix` is 0 where none is read (the MySQL family).
struct ClientCommands {
  char prefix;
  const char* client;
};
ClientCommands client_commands(Dialect dialect);

// The first keyword of a statement, upper-cased ("" when none).
std::string first_keyword(std::string_view statement, Dialect dialect);

// What the callers of one statement read from its opening, in one pass of the lexer: the first keyword
// (as first_keyword reads it, past opening parentheses) and the words it opens with, upper-cased, up
// to its first other significant token and at most `max_words` of them.
struct StatementHead {
  std::string keyword;
  std::vector<std::string> words;
};
StatementHead statement_head(std::string_view statement, Dialect dialect, size_t max_words);

}  // namespace zorva::sql
