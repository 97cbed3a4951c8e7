// Opening an address with the system's default handler for it.
#pragma once

#include "core/result.hpp"

#include <string_view>

namespace tovrel::platform {

// Starts the handler and returns without waiting for it; a failure is the system's text.
[[nodiscard]] Result<void> open_with_default_handler(std::string_view url);

} // namespace tovrel::platform
