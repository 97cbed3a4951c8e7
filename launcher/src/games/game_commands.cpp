// Table rows of the game commands.
#include "games/game_commands.hpp"

namespace tovrel::games {

std::vector<CommandEntry> game_commands() {
    auto all = install_commands();
    for (auto& entry : play_commands()) {
        all.push_back(std::move(entry));
    }
    return all;
}

} // namespace tovrel::games
