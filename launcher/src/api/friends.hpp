// The friends commands, presence and the background friends refresh.
#pragma once

#include "core/app_handle.hpp"
#include "core/command.hpp"

#include <string_view>
#include <vector>

namespace tovrel::api {

std::vector<CommandEntry> friends_commands();

// POST "/api/presence" with "playing" (the last entry of PLAYING_IDS, or 0): the friends list.
Result<Json> send_presence(std::string_view server, std::string_view token);

// One refresh: with the pair in FRIENDS_LOGIN, send presence and emit "friends" or
// "friends-lost" when the pair is still the same afterwards. Blocks until its request ends;
// runs on plain threads only (the refresh thread and game watchers).
void refresh_friends(const AppHandlePtr& app);

// The refresh loop the setup step runs on its own detached thread, for the rest of the process.
[[noreturn]] void friends_refresh_thread(AppHandlePtr app);

} // namespace tovrel::api
