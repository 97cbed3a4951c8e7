// The friends commands (friends, friend_do, friend_profile), the presence request and the
// background friends refresh.
#pragma once

#include "core/app_handle.hpp"
#include "core/command.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tovrel::api {

std::vector<CommandEntry> friends_commands();

inline constexpr std::string_view UNKNOWN_ACTION = "unknown action";
inline constexpr std::string_view BAD_ADDRESS = "bad address";

// POST "/api/presence" with "playing" (the last entry of PLAYING_IDS, or 0): the friends list.
[[nodiscard]] Result<Json> send_presence(std::string_view server, std::string_view token);

// The URL of a friend's profile: the normalised address with "api", "friends", the user name
// and "profile" appended as path segments, each percent-encoded on its own.
[[nodiscard]] Result<std::string> friend_profile_url(std::string_view server,
                                                     std::string_view username);

// One refresh: with the pair in FRIENDS_LOGIN, send presence and emit "friends" or
// "friends-lost" when the pair is still the same afterwards. Blocks until its request ends;
// runs on plain threads only (the refresh thread and game watchers).
void refresh_friends(const AppHandlePtr& app);

// Emits "friends-lost" with the message as a JSON string. Emitting cannot fail on our handle,
// so there is nothing to report back.
void emit_friends_lost(const AppHandlePtr& app, std::string_view message);

// The refresh loop the setup step runs on its own detached thread, for the rest of the process.
[[noreturn]] void friends_refresh_thread(AppHandlePtr app);

} // namespace tovrel::api
