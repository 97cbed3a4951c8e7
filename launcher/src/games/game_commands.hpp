// The game commands: download_build, install_game, uninstall_game, play_game.
#pragma once

#include "core/command.hpp"

#include <vector>

namespace tovrel::games {

std::vector<CommandEntry> game_commands();

// download_build, install_game, uninstall_game.
std::vector<CommandEntry> install_commands();
// play_game.
std::vector<CommandEntry> play_commands();

} // namespace tovrel::games
