// The launcher's real command table and its setup step: what the shell installs at start-up.
#pragma once

#include "core/app_handle.hpp"
#include "core/command.hpp"

namespace tovrel::app {

// Every launcher command, built once.
const CommandTable& launcher_command_table();

// The command table installed on the shell: true when the name is a launcher command.
bool dispatch_command(CommandCall call);

// The setup step: starts the detached friends refresh thread with a copy of the handle and
// returns at once. A thread that cannot be started ends the process.
void setup_app(const AppHandlePtr& app);

} // namespace tovrel::app
