// about, open_download_page, save_token, load_token.
#include "api/builtin_commands.hpp"

namespace tovrel::api {

std::vector<CommandEntry> builtin_commands() { return {}; }

} // namespace tovrel::api
