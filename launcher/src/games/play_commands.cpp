// Table row of play_game.
#include "games/game_commands.hpp"

#include "games/play.hpp"

namespace tovrel::games {

// Connects the play_game command to its function and replies with the started executable's path
// while the game runs on.
std::vector<CommandEntry> play_commands() {
    return {
        {"play_game", CommandKind::asynchronous, [](const CommandInput& input) -> Result<Reply> {
             auto args = input.args.read<Text, OptionalText, Text, Text, Integer, Text>(
                 "gameName", "launch", "server", "token", "gameId", "join");
             if (!args) {
                 return fail(args.error());
             }
             auto& [game_name, launch, server, token, game_id, join] = *args;
             // A launch that was not given becomes "", which makes launch_game search for the
             // default executable. The handle itself is passed, not *input.app, because the
             // watcher thread keeps it after this call returns.
             auto exe =
                 play_game(input.app, game_name, launch.value_or(""), server, token, game_id, join);
             if (!exe) {
                 return fail(exe.error());
             }
             return Reply(Json(*exe));
         }}};
}

} // namespace tovrel::games
