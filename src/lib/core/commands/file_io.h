#pragma once
// Whole-file access for the file commands. Paths are used exactly as received.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::fileio {

struct ReadOutcome {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> error;  // the system's description, e.g. "Is a directory (os error 21)"
};
ReadOutcome read_all(const std::string& path);

// Creates or truncates the file and writes every byte; no parent folders are made. Short writes, and
// errors that only show at fsync or close (full disk, quota), are failures too.
std::optional<std::string> write_all(const std::string& path, std::string_view bytes);

// Command-level texts.
std::string read_failure(std::string_view path, std::string_view why);   // "Failed to read file from {}: {}"
std::string write_failure(std::string_view path, std::string_view why);  // "Failed to write file to {}: {}"
std::string decode_failure(std::string_view why);                        // "Failed to decode base64: {}"

}  // namespace zorva::fileio
