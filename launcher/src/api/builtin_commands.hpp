// The built-in commands that need no game server request: about, open_download_page,
// save_token, load_token.
#pragma once

#include "core/command.hpp"

#include <vector>

namespace tovrel::api {

std::vector<CommandEntry> builtin_commands();

} // namespace tovrel::api
