// A script read in pieces cuts the statements the whole text cuts: any text, in each dialect, fed in blocks
// of the size its first byte names (1–64), through the decoder of the encoding its second byte names.
#include "jobs/import_readers.h"
#include "sql/lexer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace zorva;
using namespace zorva::sql;

namespace {

struct Cut {
  std::vector<std::string> statements;
  bool failed = false;
};

Cut in_blocks(std::string_view text, Dialect dialect, std::size_t block) {
  Cut out;
  try {
    ScriptSplitter splitter(dialect, block % 3 == 0 ? 0 : block);
    for (std::size_t at = 0; at < text.size(); at += block) {
      splitter.feed(text.substr(at, block));
      for (auto& s : splitter.take()) out.statements.push_back(std::move(s));
    }
    splitter.finish();
    for (auto& s : splitter.take()) out.statements.push_back(std::move(s));
  } catch (const std::runtime_error&) {
    out.failed = true;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t block = 1 + data[0] % 64;
  static const char* encodings[] = {"utf-8", "latin1", "gbk", "utf16"};
  const char* encoding = encodings[data[1] % 4];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  // The decoder takes any bytes in any pieces and gives the same text as in one piece.
  std::string whole_text, piece_text;
  {
    importing::TextDecoder one(encoding), many(encoding);
    one.feed(bytes, whole_text);
    one.finish(whole_text);
    for (std::size_t at = 0; at < bytes.size(); at += block) many.feed(bytes.substr(at, block), piece_text);
    many.finish(piece_text);
    if (whole_text != piece_text || one.replaced() != many.replaced()) std::abort();
  }

  for (Dialect dialect : {Dialect::MySQL, Dialect::SQLite, Dialect::PostgreSQL}) {
    Cut whole;
    try {
      whole.statements = split_script(bytes, dialect);
    } catch (const std::runtime_error&) {
      whole.failed = true;
    }
    const Cut pieces = in_blocks(bytes, dialect, block);
    if (whole.failed != pieces.failed) std::abort();
    if (!whole.failed && whole.statements != pieces.statements) std::abort();
  }
  return 0;
}
