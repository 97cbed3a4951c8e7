// Table row of play_game.
#include "games/game_commands.hpp"

namespace tovrel::games {

std::vector<CommandEntry> play_commands() { return {}; }

} // namespace tovrel::games
