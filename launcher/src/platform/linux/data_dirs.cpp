// The XDG base directory rule for the per-user data folder.
#include "platform/data_dirs.hpp"

#include <cstdlib>

namespace tovrel::platform {

std::optional<std::filesystem::path> app_data_dir(std::string_view app_id) {
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / app_id;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / app_id;
    }
    return std::nullopt;
}

} // namespace tovrel::platform
