#pragma once
// The host command bodies wired to the Linux desktop: GTK dialogs, the Secret Service, desktop notifications,
// HTTPS + minisign updates installed beside the running program.
#include <memory>

#include "core/commands.hpp"
#include "core/intake/open_file_intake.hpp"
#include "gtk/gtk_shell.hpp"

namespace zorva::gtk {

std::unique_ptr<HostCommands> make_desktop_commands(ShellServices& shell, PendingOpenFile& pending);

}  // namespace zorva::gtk
