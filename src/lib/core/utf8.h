#pragma once
#include <string>
#include <string_view>

namespace zorva::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// Valid sequences pass unchanged; every invalid sequence becomes U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace zorva::utf8
