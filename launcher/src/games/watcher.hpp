// The watcher of one started game: waits for its end, takes it off the game lists, reports the
// play time and an activity entry, tells the page and refreshes the friends list.
#pragma once

#include "core/app_handle.hpp"
#include "platform/process.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel::games {

// What a watcher owns, handed over by launch_game.
struct GameWatch {
    platform::ChildProcess process;
    AppHandlePtr app;
    std::string folder_name;
    std::string server;
    std::string token;
    std::int64_t game_id = 0;
};

// The body of a watcher thread: runs once, until the game has ended and everything is reported.
void watch_game(GameWatch watch);

// POST "/api/playtime", then POST "/api/activity"; both outcomes are dropped.
void report_play(std::string_view server, std::string_view token, std::int64_t game_id,
                 std::int64_t seconds);

// The activity detail of a play time: "59s", "1m", "1h 0m".
std::string play_detail(std::int64_t seconds);

} // namespace tovrel::games
