#pragma once
// The host command bodies wired to the Linux desktop: GTK dialogs, the Secret Service, desktop notifications,
// HTTPS + minisign updates installed beside the running program.
#include <memory>
#include <string>

#include "core/commands.h"
#include "core/intake/open_file_intake.h"
#include "gtk/gtk_shell.h"

namespace zorva::gtk {

// Test runs (automation mode) never reach the real update server: they name a loopback feed and the CA that
// signed its certificate, or the updater stays off.
struct UpdateTestSettings {
  bool automation = false;
  std::string endpoint;  // ZORVA_TEST_UPDATE_ENDPOINT
  std::string ca_file;   // ZORVA_TEST_UPDATE_CA
};

std::unique_ptr<HostCommands> make_desktop_commands(ShellServices& shell, PendingOpenFile& pending,
                                                    const UpdateTestSettings& test = {});

}  // namespace zorva::gtk
