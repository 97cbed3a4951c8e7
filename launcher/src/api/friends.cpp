// Friends commands and the background refresh.
#include "api/friends.hpp"

#include <chrono>
#include <thread>

namespace tovrel::api {

std::vector<CommandEntry> friends_commands() { return {}; }

void friends_refresh_thread(AppHandlePtr app) {
    (void)app;
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(15));
    }
}

} // namespace tovrel::api
