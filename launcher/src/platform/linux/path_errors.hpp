// errno values as std::error_code, and the refusal of paths the system cannot be handed whole:
// shared by the files of platform/linux only.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace tovrel::platform::linux_files {

[[nodiscard]] inline std::error_code errno_error(int error) {
    return {error, std::generic_category()};
}

// The system reads a name only up to a NUL, so such a path would reach some other file; it is
// refused as an invalid argument instead.
[[nodiscard]] inline bool holds_nul(const std::filesystem::path& path) {
    return path.native().find('\0') != std::string::npos;
}

} // namespace tovrel::platform::linux_files
