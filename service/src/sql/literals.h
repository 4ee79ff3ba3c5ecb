#pragma once
// SQL text written by the service itself (dumps, imports): identifiers and values as literals.
#include <string>
#include <string_view>

namespace zorva::sql {

// A name in the front end's MySQL form: in backticks, a backtick doubled. Statements the service writes in
// that form (designer DDL, schema sync) run through the same translation as /query; native SQL quotes
// with its engine's SqlDialect::quote_name instead.
std::string quote_ident(std::string_view name);
// 'text': a quote doubled on every engine; a backslash and NUL escaped only for the MySQL family,
// where a backslash is an escape character.
std::string text_literal(std::string_view text, bool mysql_family);
void append_text_literal(std::string& out, std::string_view text, bool mysql_family);
// X'…' in upper-case hex; valid on MySQL, MariaDB and SQLite.
void append_hex_literal(std::string& out, std::string_view bytes);

}  // namespace zorva::sql
