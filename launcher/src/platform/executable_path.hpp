// Where the running executable lives.
#pragma once

#include <filesystem>
#include <optional>

namespace tovrel::platform {

// The running executable's path as the system reports it, or none when it cannot be obtained.
[[nodiscard]] std::optional<std::filesystem::path> running_executable();

} // namespace tovrel::platform
