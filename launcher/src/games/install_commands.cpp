// Table rows of download_build, install_game and uninstall_game.
#include "games/game_commands.hpp"

namespace tovrel::games {

std::vector<CommandEntry> install_commands() { return {}; }

} // namespace tovrel::games
