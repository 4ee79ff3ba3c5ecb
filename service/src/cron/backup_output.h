#pragma once
// The backup files' side of the scheduler (cron/ only): a folder is proved writable before a schedule
// that names it is saved, and a finished dump reaches it under a temporary name, renamed when whole.
#include <filesystem>

namespace zorva::backups {

// Creates the folder when missing and proves a file can be written in it; throws a bad request
// naming the folder otherwise.
void check_folder(const std::filesystem::path& folder);

}  // namespace zorva::backups
