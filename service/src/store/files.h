#pragma once
// File primitives for the stores: the host kills the service without warning, so every store is
// replaced atomically (temp file, fsync, rename, fsync of the folder).
#include "common/json.h"

#include <filesystem>
#include <string>

namespace zorva {

// Writes `content` to `path` atomically with owner-only permissions. Throws on failure.
void write_file_atomic(const std::filesystem::path& path, const std::string& content);

// Reads a JSON store. A missing file gives `empty`. A file that does not parse (or has the wrong
// top-level type) is renamed to `<name>.broken-<time>` (never overwritten), reported on stderr, and
// `empty` is returned.
Json load_json_store(const std::filesystem::path& path, const Json& empty);

// Random identifier made of [A-Za-z0-9] after the prefix.
std::string random_id(const std::string& prefix, std::size_t length = 16);

// Current time in ISO 8601 (UTC, milliseconds).
std::string iso_now();

}  // namespace zorva
