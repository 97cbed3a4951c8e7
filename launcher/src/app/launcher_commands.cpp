// Puts the launcher's command table together from the modules that own the handlers.
#include "app/launcher_commands.hpp"

#include "api/account_commands.hpp"
#include "api/builtin_commands.hpp"
#include "api/friends.hpp"
#include "api/vantor.hpp"
#include "core/runtime.hpp"
#include "games/game_commands.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace tovrel::app {
namespace {

std::vector<CommandEntry> all_commands() {
    std::vector<CommandEntry> all;
    for (auto part : {api::builtin_commands(), api::account_commands(), api::friends_commands(),
                      api::vantor_commands(), games::game_commands()}) {
        for (auto& entry : part) {
            all.push_back(std::move(entry));
        }
    }
    return all;
}

} // namespace

const CommandTable& launcher_command_table() {
    static const CommandTable table(all_commands(), runtime());
    return table;
}

bool dispatch_command(CommandCall call) {
    return launcher_command_table().dispatch(std::move(call));
}

void setup_app(const AppHandlePtr& app) {
    try {
        std::thread([handle = app] { api::friends_refresh_thread(handle); }).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
        std::_Exit(1);
    }
}

} // namespace tovrel::app
