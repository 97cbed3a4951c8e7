// System texts from strerror: on Linux std::filesystem's codes are errno values too.
#include "platform/system_text.hpp"

#include <fmt/format.h>

#include <cstring>

namespace tovrel::platform {

std::string system_text(int error_number) {
    return std::strerror(error_number);
}

std::string system_text(const std::error_code& error) {
    return error.message();
}

std::string os_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", system_text(error), error.value());
}

} // namespace tovrel::platform
