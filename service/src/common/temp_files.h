#pragma once
// The service's temporary files: its own folder for them, made at start-up and removed at a clean stop,
// and new files in it that are removed when their last holder lets go.
#include <memory>
#include <string>

namespace zorva {

// A temporary file; removed when the last holder lets go of it.
class SpoolFile {
 public:
  explicit SpoolFile(std::string path) : path_(std::move(path)) {}
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  const std::string& path() const { return path_; }
  std::string read_all() const;

 private:
  std::string path_;
};

// The service's own folder for its temporary files (uploads, job results), made at start-up in $TMPDIR
// (else /tmp) as zorvasql-backend-XXXXXX, 0700. The service holds a lock on the folder's `lock` file for
// its life; at start-up it removes the folders of this kind (of this user) whose lock nobody holds, left by
// a service that was killed or crashed. Returns the folder; throws when it cannot be made.
std::string open_temp_folder();
// Removes this service's temporary folder with what is in it (at a clean stop).
void remove_temp_folder();

// A new, empty temporary file (0600, created exclusively in the service's temporary folder, else under
// $TMPDIR or /tmp, its name starting with `prefix`) and its descriptor open for writing; the caller
// closes the descriptor.
struct NewTempFile {
  std::shared_ptr<SpoolFile> file;
  int fd = -1;
};
NewTempFile create_temp_file(const char* prefix);

}  // namespace zorva
