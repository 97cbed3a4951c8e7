// The account, store, library, profile, activity and administration commands that talk to the
// game server.
#pragma once

#include "core/command.hpp"

#include <vector>

namespace tovrel::api {

std::vector<CommandEntry> account_commands();

} // namespace tovrel::api
