// UTC time stamps from the system clock.
#include "clock.hpp"

#include <ctime>

namespace tovrel::server {

std::string utc_now_text() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace tovrel::server
