// System texts: the C run time's for errno values, FormatMessageW's for Windows error codes
// (std::filesystem reports those in the system category).
#include "platform/system_text.hpp"

#include "platform/windows/wide_text.hpp"

#include <fmt/format.h>

#include <cstring>

namespace tovrel::platform {

std::string system_text(int error_number) {
    return std::strerror(error_number);
}

std::string system_text(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return windows::error_text(static_cast<DWORD>(error.value()));
    }
    return error.message();
}

std::string os_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", system_text(error), error.value());
}

} // namespace tovrel::platform
