// The upload tool runner.
#include "api/vantor.hpp"

namespace tovrel::api {

std::vector<CommandEntry> vantor_commands() { return {}; }

} // namespace tovrel::api
