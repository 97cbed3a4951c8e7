// A thread with a chosen stack size, run to its end while the caller waits.
#pragma once

#include "core/result.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace tovrel::platform {

// Starts `body` on a new thread with `stack_bytes` of stack, named `name` (at most 15 bytes
// shown), and joins it. Fails with the system's text when the thread cannot be created.
[[nodiscard]] Result<void> run_on_own_stack(std::size_t stack_bytes, std::string_view name,
                                            std::function<void()> body);

} // namespace tovrel::platform
