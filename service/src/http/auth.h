#pragma once
// The per-launch service token: where it lives, how it is read or made, and the proof a running service
// gives of knowing it without ever sending it.
#include <filesystem>
#include <string>
#include <string_view>

namespace zorva {

// 32 random bytes as 64 lower-case hex digits.
inline constexpr std::size_t kTokenLength = 64;

// Where the desktop host keeps the token of the service on `port` when no file is named:
// $XDG_RUNTIME_DIR/zorvasql-studio/service-<port>.token, else the host's data folder
// ($XDG_DATA_HOME or ~/.local/share, then com.zorva.sqlstudio).
std::filesystem::path default_token_file(int port);

// Reads a token file: a regular file of this user that no one else may read, holding one token.
// Throws std::runtime_error with a message naming the file and what is wrong.
std::string read_token_file(const std::filesystem::path& path);
// Writes a fresh token to `path` (owner-only folder and file, replaced atomically) and returns it.
std::string create_token_file(const std::filesystem::path& path);

// Compares in time independent of where the texts differ.
bool same_token(std::string_view a, std::string_view b);

// The answer to a host's challenge: hex HMAC-SHA-256 keyed with the token over a fixed label and the
// challenge. A challenge is 32 to 128 hex digits; anything else gives an empty answer.
std::string token_proof(std::string_view token, std::string_view challenge);

}  // namespace zorva
