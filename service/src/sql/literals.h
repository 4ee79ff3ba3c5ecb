#pragma once
// SQL text written by the service itself (dumps, imports): identifiers and values as literals.
#include <string>
#include <string_view>

namespace zorva::sql {

// `name` in backticks, a backtick doubled (the form the reader of MySQL-form statements leaves to SQLite).
std::string quote_ident(std::string_view name);
// 'text': a quote doubled on every engine; a backslash and NUL escaped only for the MySQL family,
// where a backslash is an escape character.
std::string text_literal(std::string_view text, bool mysql_family);
void append_text_literal(std::string& out, std::string_view text, bool mysql_family);
// X'…' in upper-case hex; valid on MySQL, MariaDB and SQLite.
void append_hex_literal(std::string& out, std::string_view bytes);

}  // namespace zorva::sql
