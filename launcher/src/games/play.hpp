// Starting an installed game: the folder test, the ticket, the play environment, finding the
// executable, the start itself and the hand-over to the game's watcher.
#pragma once

#include "core/app_handle.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrel::games {

// Variables set over the launcher's own environment for a started game, in order.
using ExtraEnvironment = std::vector<std::pair<std::string, std::string>>;

// Asks for a ticket and starts the game's executable; the executable's path as text.
[[nodiscard]] Result<std::string> play_game(const AppHandlePtr& app, std::string_view game_name,
                                            std::string_view launch, std::string_view server,
                                            std::string_view token, std::int64_t game_id,
                                            std::string_view join);

// Resolves, announces ("launching") and starts the executable in the game folder, records the
// game in RUNNING_GAMES and PLAYING_IDS and starts its watcher.
[[nodiscard]] Result<std::string>
launch_game(const AppHandlePtr& app, const std::filesystem::path& game_folder,
            const std::string& folder_name, std::string_view launch, const std::string& server,
            const std::string& token, std::int64_t game_id, ExtraEnvironment extra);

// The three play variables from a normalised address, the ticket answer and the friend joined.
ExtraEnvironment play_environment(std::string_view normalized_server, const Json& ticket_answer,
                                  std::string_view join);

// The normalised address with its first "http" turned into "ws".
std::string play_address(std::string_view normalized_server);

// The components of a start file ("\" separates as "/" does, empty and inner "." parts
// dropped), or none for a bad one: a leading separator, a leading ".", any "..", any part that
// holds ":" (a drive letter, wherever it stands, or a stream).
std::optional<std::vector<std::string>> start_file_parts(std::string_view launch);

// The file a start file names inside the game folder; a start file whose join would lie
// anywhere else is bad.
[[nodiscard]] Result<std::filesystem::path>
resolve_start_file(const std::filesystem::path& game_folder, std::string_view launch);

// The folder name plus the executable suffix: directly in the game folder, else the first match
// (ASCII letters in any case) of a depth-first search of its tree.
[[nodiscard]] Result<std::filesystem::path>
find_default_executable(const std::filesystem::path& game_folder, std::string_view folder_name);

// A path written the way the messages quote it: in double quotes, with \\, \", \t, \r, \n, \0
// and \u{...} for characters that do not print.
std::string quoted_path(const std::filesystem::path& path);

} // namespace tovrel::games
