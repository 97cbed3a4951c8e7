// Table rows of the game commands.
#include "games/game_commands.hpp"

namespace tovrel::games {

std::vector<CommandEntry> game_commands() { return {}; }

} // namespace tovrel::games
