// Table rows of download_build, install_game and uninstall_game.
#include "games/game_commands.hpp"

#include "games/download.hpp"
#include "games/install.hpp"
#include "platform/files.hpp"

namespace tovrel::games {

// Ties three command names to the functions that do the work: a handler reads its named arguments
// into typed values, calls one function and wraps the outcome in a Reply. An error from either
// step is passed on as it came, and arguments that cannot be read end the command before anything
// is downloaded, installed or removed. The handlers capture nothing, so the archive path
// install_game needs must come in with its own call.
std::vector<CommandEntry> install_commands() {
    std::vector<CommandEntry> rows;
    rows.push_back({"download_build", CommandKind::asynchronous,
                    [](const CommandInput& input) -> Result<Reply> {
                        // Types, names and the bindings below pair up by position. Most are Text,
                        // so swapping two names here, or two fields of BuildDownload, would still
                        // compile and send a value to the wrong place.
                        auto args =
                            input.args.read<Text, Text, Integer, Text, Text, Text, Text, Integer>(
                                "server", "token", "buildId", "gameName", "version", "platform",
                                "expectedSha", "expectedSize");
                        if (!args) {
                            return fail(args.error());
                        }
                        auto& [server, token, build_id, game_name, version, platform, expected_sha,
                               expected_size] = *args;
                        auto archive = download_build(
                            *input.app, BuildDownload{server, token, build_id, game_name, version,
                                                      platform, expected_sha, expected_size});
                        if (!archive) {
                            return fail(archive.error());
                        }
                        return Reply(Json(*archive));
                    }});
    rows.push_back(
        {"install_game", CommandKind::asynchronous, [](const CommandInput& input) -> Result<Reply> {
             auto args = input.args.read<Text, Text>("zipPath", "gameName");
             if (!args) {
                 return fail(args.error());
             }
             auto& [zip_path, game_name] = *args;
             // The path must lie directly in the data folder. It goes through utf8_path because a
             // path built straight from a narrow string is read in the system's code page on
             // Windows.
             if (auto installed =
                     install_game(*input.app, platform::utf8_path(zip_path), game_name);
                 !installed) {
                 return fail(installed.error());
             }
             // install_game yields no value, so success is an empty reply.
             return Reply();
         }});
    rows.push_back({"uninstall_game", CommandKind::asynchronous,
                    [](const CommandInput& input) -> Result<Reply> {
                        auto args = input.args.read<Text>("gameName");
                        if (!args) {
                            return fail(args.error());
                        }
                        auto& [game_name] = *args;
                        auto folder_name = uninstall_game(*input.app, game_name);
                        if (!folder_name) {
                            return fail(folder_name.error());
                        }
                        return Reply(Json(*folder_name));
                    }});
    return rows;
}

} // namespace tovrel::games
