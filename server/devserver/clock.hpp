// Time stamps as this server writes them: UTC, "YYYY-MM-DD HH:MM:SS".
#pragma once

#include <string>

namespace tovrel::server {

std::string utc_now_text();

} // namespace tovrel::server
