// The per-user data folder of an application.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tovrel::platform {

// $XDG_DATA_HOME (else ~/.local/share) joined with the application identifier; none when
// neither variable gives a folder. Nothing is created.
std::optional<std::filesystem::path> app_data_dir(std::string_view app_id);

} // namespace tovrel::platform
