#pragma once
// How database values travel in JSON, the same for every engine: NULL → null; integers within
// ±(2^53−1) → numbers, larger → decimal text; decimals → a number when it round-trips exactly through a
// double, else text, except PostgreSQL's numeric, which always travels as the server's own text (its
// scale is part of the value: 2.50 stays 2.50); NaN/∞ → text; binary → "0x" + upper-case hex;
// everything else → its text.
#include "common/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

Json encode_integer(std::int64_t value);
Json encode_unsigned(std::uint64_t value);
Json encode_integer_text(std::string_view text);  // an integer the engine sent as text
Json encode_decimal_text(std::string_view text);
Json encode_double(double value);
Json encode_binary(std::string_view bytes);

// How a value the engine sent as text travels, by the kind of its column.
enum class ValueKind {
  Integer,
  Decimal,
  ExactDecimal,  // a decimal sent as the engine's own text, whatever its size (PostgreSQL numeric)
  Floating,
  Binary,     // raw bytes
  HexBinary,  // bytes written as "\x…" hex text (PostgreSQL bytea)
  Boolean,    // t/f, true/false, 1/0
  Text,
};
Json encode_text_value(ValueKind kind, std::string_view text);

// Result column names made unique: a repeated name becomes name_2, name_3, …
std::vector<std::string> unique_names(const std::vector<std::string>& names);

}  // namespace zorva

namespace zorva::json_text {

// A text written through a bare pointer: room is made in large steps and small pieces are copied
// in place, without a library call per piece.
class TextOut {
 public:
  void reserve_more(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
  }
  void push_back(char c) {
    reserve_more(1);
    *at_++ = c;
  }
  void append(const char* text, std::size_t n) {
    reserve_more(n);
    copy(at_, text, n);
    at_ += n;
  }
  TextOut& operator+=(char c) {
    push_back(c);
    return *this;
  }
  TextOut& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  std::size_t size() const { return static_cast<std::size_t>(at_ - buffer_.data()); }
  void clear_to(std::size_t n) { at_ = buffer_.data() + n; }
  void reserve(std::size_t n);
  std::string take();  // the text written; the writer is empty afterwards

 private:
  static void copy(char* to, const char* from, std::size_t n);
  void grow(std::size_t n);
  std::string buffer_;  // its size is the room; at_ marks the end of the text
  char* at_ = buffer_.data();
  char* end_ = buffer_.data();
};

// Direct JSON text for large result sets (no value tree per cell). Same encoding rules as above.
void append_string(std::string& out, std::string_view text);  // quoted; invalid UTF-8 → U+FFFD
void append_integer(std::string& out, std::int64_t value);
void append_integer_text(std::string& out, std::string_view text);
void append_decimal_text(std::string& out, std::string_view text);
void append_double(std::string& out, double value);
void append_binary(std::string& out, std::string_view bytes);
void append_text_value(std::string& out, ValueKind kind, std::string_view text);  // as encode_text_value
void append_string(TextOut& out, std::string_view text);
void append_integer(TextOut& out, std::int64_t value);
void append_integer_text(TextOut& out, std::string_view text);
void append_decimal_text(TextOut& out, std::string_view text);
void append_double(TextOut& out, double value);
void append_binary(TextOut& out, std::string_view bytes);
void append_text_value(TextOut& out, ValueKind kind, std::string_view text);

// How much of a result the /query reply carries: rows and bytes of row text (0 = no limit).
struct RowLimit {
  std::int64_t rows = 0;
  std::size_t bytes = 0;
};

// Builds `[{"k":v,…},…]` row by row; keys are escaped once. The text is written in pieces of about
// kChunkBytes that are never copied again: a large result costs no reallocation.
class RowsWriter {
 public:
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  explicit RowsWriter(const std::vector<std::string>& keys, RowLimit limit = {});
  // Whether one more row fits the limit; once it answers false the result counts as cut short.
  bool accepts_row();
  void begin_row();
  TextOut& value(size_t column);  // append the value's text to the returned writer
  void end_row();
  std::vector<std::string> finish_pieces();  // the array text in order
  std::string finish();                      // the same, joined
  std::int64_t count() const { return count_; }
  bool truncated() const { return truncated_; }
  std::size_t size() const { return done_bytes_ + out_.size(); }

 private:
  std::vector<std::string> keys_;  // `"key":` texts
  RowLimit limit_;
  std::vector<std::string> done_;
  std::size_t done_bytes_ = 0;
  TextOut out_;
  std::int64_t count_ = 0;
  bool truncated_ = false;
};

}  // namespace zorva::json_text
