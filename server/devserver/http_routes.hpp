// The server's HTTP face: every route of the game server on cpp-httplib.
#pragma once

#include "state.hpp"

#include <string>

namespace httplib {
class Server;
}

namespace tovrel::server {

// `download_page` is the address "/api/version" names as `page`.
void install_routes(httplib::Server& http, State& state, const std::string& download_page);

} // namespace tovrel::server
