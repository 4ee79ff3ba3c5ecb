// The service's SQL lexer and statement splitter on any text, in both dialects.
#include "sql/lexer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zorva::sql;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (Dialect dialect : {Dialect::MySQL, Dialect::SQLite}) {
    std::size_t covered = 0;
    for (const Token& token : tokenize(text, dialect)) {
      // Tokens cover the text in order, without gaps or overlaps.
      if (token.offset != covered || token.text.data() != text.data() + token.offset) std::abort();
      covered += token.text.size();
      if (token.kind == TokenKind::String) (void)string_value(token, dialect);
      if (token.kind == TokenKind::QuotedIdent) (void)identifier_value(token);
    }
    if (covered != text.size()) std::abort();
    for (const auto& statement : split_statements(text, dialect)) (void)first_keyword(statement, dialect);
  }
  return 0;
}
