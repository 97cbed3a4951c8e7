// The game watcher and the play report.
#include "games/watcher.hpp"

#include "api/friends.hpp"
#include "core/boundary.hpp"
#include "core/game_lists.hpp"
#include "net/endpoints.hpp"
#include "net/server_connection.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace tovrel::games {

std::string play_detail(std::int64_t seconds) {
    if (seconds < 60) {
        return fmt::format("{}s", seconds);
    }
    if (seconds < 3600) {
        return fmt::format("{}m", seconds / 60);
    }
    return fmt::format("{}h {}m", seconds / 3600, seconds % 3600 / 60);
}

void report_play(std::string_view server, std::string_view token, std::int64_t game_id,
                 std::int64_t seconds) {
    // The server keeps the play time; a report that does not arrive is not worth bothering the
    // player with, so both outcomes are dropped.
    (void)net::api_request(server, token, net::endpoints::PLAYTIME,
                           Json{{"game_id", game_id}, {"seconds", seconds}});
    (void)net::api_request(
        server, token, net::endpoints::ACTIVITY,
        Json{{"detail", play_detail(seconds)}, {"game_id", game_id}, {"kind", "play"}});
}

void watch_game(GameWatch watch) {
    auto started = std::chrono::steady_clock::now();
    // A wait that fails counts as the end of the game.
    (void)watch.process.wait();
    RUNNING_GAMES.remove_first(watch.folder_name);
    PLAYING_IDS.remove_first(watch.game_id);
    auto played = std::chrono::steady_clock::now() - started;
    auto seconds =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(played).count());
    // The game is off the lists already; whatever fails inside one of the steps after that
    // costs only that step.
    contain("play report", [&] { report_play(watch.server, watch.token, watch.game_id, seconds); });
    contain("game closed", [&] {
        watch.app->emit("game-closed", Json{{"game_id", watch.game_id}});
    });
    contain("friends refresh", [&] { api::refresh_friends(watch.app); });
}

} // namespace tovrel::games
