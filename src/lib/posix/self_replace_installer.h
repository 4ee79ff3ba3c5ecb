#pragma once
// Installs a verified update package (tar.gz holding the program files) by replacing the files in the
// install folder. Each file is renamed into place (safe while the program runs); when a later file fails,
// the earlier ones are put back, so a failed install leaves the old version whole.
#include <string>
#include <vector>

#include "core/update/updater.h"

namespace zorva {

class SelfReplaceInstaller : public UpdateInstaller {
 public:
  SelfReplaceInstaller(std::string install_dir,
                       std::vector<std::string> files = {"zorvasql-studio", "zorvasql-backend"})
      : dir_(std::move(install_dir)), files_(std::move(files)) {}
  std::optional<std::string> install(std::span<const std::uint8_t> package, const Release& release) override;
  // A program under /usr belongs to the system's package manager: its files are never replaced from here.
  std::optional<std::string> refusal() const override;

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

}  // namespace zorva
