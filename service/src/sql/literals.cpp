#include "sql/literals.h"

#include "sql/statement_cursor.h"

namespace zorva::sql {

std::string quote_ident(std::string_view name) { return quote_with(name, '`'); }

void append_text_literal(std::string& out, std::string_view text, bool mysql_family) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') {
      out += "''";
    } else if (mysql_family && c == '\\') {
      out += "\\\\";
    } else if (mysql_family && c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  out += '\'';
}

std::string text_literal(std::string_view text, bool mysql_family) {
  std::string out;
  append_text_literal(out, text, mysql_family);
  return out;
}

void append_hex_literal(std::string& out, std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  out += "X'";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  out += '\'';
}

}  // namespace zorva::sql
