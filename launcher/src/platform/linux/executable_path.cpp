// The running executable, from /proc/self/exe.
#include "platform/executable_path.hpp"

#include <system_error>

namespace tovrel::platform {

// Reads the link's own target without resolving it further; a failed read and an empty target both
// give nullopt.
std::optional<std::filesystem::path> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace tovrel::platform
