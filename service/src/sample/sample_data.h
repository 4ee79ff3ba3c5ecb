#pragma once
#include "store/connection_store.h"

#include <filesystem>

namespace zorva {

// Creates the sample SQLite database in the data folder when it is missing, and when the connection
// store is empty saves a connection to it. Returns the database path.
std::filesystem::path ensure_sample_data(const std::filesystem::path& data_dir, ConnectionStore& connections);

// Writes the sample database to `path` (which must not exist yet).
void create_sample_database(const std::filesystem::path& path);

}  // namespace zorva
