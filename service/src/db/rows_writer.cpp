// The text buffer of the direct JSON writers and the writer of a whole result's rows: pieces of about
// kChunkBytes put aside as they fill, so that the text already written never moves.
#include "db/value.h"

#include <algorithm>
#include <cstring>

namespace zorva::json_text {

// Small pieces (keys, numbers, short texts) are copied byte by byte in place; a library call costs
// more than the copy. The attribute keeps the compiler from turning the loop back into that call.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void TextOut::copy(char* to, const char* from,
                                                                                 std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
}

void TextOut::grow(std::size_t n) {
  const std::size_t used = size();
  buffer_.resize(std::max({buffer_.size() * 2, used + n, std::size_t{256}}));
  at_ = buffer_.data() + used;
  end_ = buffer_.data() + buffer_.size();
}

void TextOut::reserve(std::size_t n) {
  if (n > buffer_.size()) reserve_more(n - size());
}

std::string TextOut::take() {
  buffer_.resize(size());
  std::string text = std::move(buffer_);
  buffer_ = std::string();
  at_ = end_ = buffer_.data();
  return text;
}

RowsWriter::RowsWriter(const std::vector<std::string>& keys, RowLimit limit) : limit_(limit) {
  for (const auto& key : keys) {
    std::string text;
    append_string(text, key);
    keys_.push_back(text + ":");
  }
  out_.reserve(4096);
  out_ += '[';
}

bool RowsWriter::accepts_row() {
  if ((limit_.rows > 0 && count_ >= limit_.rows) || (limit_.bytes > 0 && size() >= limit_.bytes)) {
    truncated_ = true;
    return false;
  }
  return true;
}

void RowsWriter::begin_row() {
  if (out_.size() >= kChunkBytes) {
    // A full piece is put aside as it stands: the text never moves once written.
    done_bytes_ += out_.size();
    done_.push_back(out_.take());
    out_.reserve(kChunkBytes + kChunkBytes / 4);
  }
  if (count_ > 0) out_ += ',';
  out_ += '{';
}

TextOut& RowsWriter::value(size_t column) {
  if (column > 0) out_ += ',';
  out_ += keys_[column];
  return out_;
}

void RowsWriter::end_row() {
  out_ += '}';
  ++count_;
}

std::vector<std::string> RowsWriter::finish_pieces() {
  out_ += ']';
  done_.push_back(out_.take());
  return std::move(done_);
}

std::string RowsWriter::finish() {
  std::vector<std::string> pieces = finish_pieces();
  if (pieces.size() == 1) return std::move(pieces.front());
  std::string text;
  text.reserve(done_bytes_ + pieces.back().size());
  for (const auto& piece : pieces) text += piece;
  return text;
}

}  // namespace zorva::json_text
