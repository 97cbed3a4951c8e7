// Friends commands and the background refresh.
#include "api/friends.hpp"

#include <chrono>
#include <thread>

namespace tovrel::api {

std::vector<CommandEntry> friends_commands() { return {}; }

Result<Json> send_presence(std::string_view, std::string_view) { return fail("not built yet"); }

void refresh_friends(const AppHandlePtr&) {}

void friends_refresh_thread(AppHandlePtr app) {
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(15));
        refresh_friends(app);
    }
}

} // namespace tovrel::api
