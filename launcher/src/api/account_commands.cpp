// Table rows of the account, store and administration commands.
#include "api/account_commands.hpp"

namespace tovrel::api {

std::vector<CommandEntry> account_commands() { return {}; }

} // namespace tovrel::api
