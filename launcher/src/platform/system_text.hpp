// The system's description of an error, once for every caller.
#pragma once

#include <string>
#include <system_error>

namespace tovrel::platform {

// An error number of the C run time (errno).
[[nodiscard]] std::string system_text(int error_number);

// An error reported by std::filesystem or another system interface.
[[nodiscard]] std::string system_text(const std::error_code& error);

// The form the page shows where a command names the system's error: "{text} (os error {code})".
[[nodiscard]] std::string os_error_text(const std::error_code& error);

} // namespace tovrel::platform
