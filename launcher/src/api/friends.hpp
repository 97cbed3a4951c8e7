// The friends commands, presence and the background friends refresh.
#pragma once

#include "core/app_handle.hpp"
#include "core/command.hpp"

#include <vector>

namespace tovrel::api {

std::vector<CommandEntry> friends_commands();

// The refresh loop the setup step runs on its own detached thread, for the rest of the process.
[[noreturn]] void friends_refresh_thread(AppHandlePtr app);

} // namespace tovrel::api
