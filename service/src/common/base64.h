#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding).
#include <optional>
#include <string>
#include <string_view>

namespace zorva {

std::string base64_encode(std::string_view bytes);
// Standard or URL-safe Base64, padding and line breaks optional; nullopt for anything else.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace zorva
