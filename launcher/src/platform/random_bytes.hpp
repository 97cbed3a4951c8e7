// Random bytes from the system's cryptographic source (OpenSSL on Linux, BCrypt on Windows).
#pragma once

#include "core/result.hpp"

#include <cstddef>

namespace tovrel::platform {

// Fills `size` bytes at `data`; the failure is the system's text.
[[nodiscard]] Result<void> fill_random_bytes(void* data, std::size_t size);

} // namespace tovrel::platform
