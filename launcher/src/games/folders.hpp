// Where the launcher keeps games on disk: the data folder, the folder-name rule and the names of
// archives and staging folders built from it.
#pragma once

#include "core/app_handle.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrel::games {

// The per-application data directory (or ".") joined with "tovrel", created on every call
// with its parents; a failure to create it is ignored.
std::filesystem::path data_folder(const AppHandle& app);

// Lower-cased (full Unicode mapping), then every character but a-z, 0-9, "-" and "_" becomes
// one "-"; "game" when nothing but "-" is left.
std::string game_folder_name(std::string_view name);

// "{game}-{version}-{platform}.zip", each part through game_folder_name.
std::string archive_file_name(std::string_view game_name, std::string_view version,
                              std::string_view platform);

} // namespace tovrel::games
