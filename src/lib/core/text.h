#pragma once
#include <string>
#include <string_view>

namespace zorva {

// Fills each "{}" of a template with the next value, in order.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> values);

// A path or text written as a double-quoted literal: backslash and double quote escaped, control
// characters as escapes (\n, \r, \t, \0, otherwise \u{hex}), bytes that are not UTF-8 as \xNN.
std::string quote_literal(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing every ill-formed sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zorva
