// Installing a downloaded build through a staging folder beside the game's folder, and
// removing an installed game.
#pragma once

#include "core/app_handle.hpp"
#include "core/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrel::games {

inline constexpr std::string_view NOT_OUR_DOWNLOAD =
    "only a build this launcher downloaded can be installed";

// Unpacks the archive (which must lie directly in the data folder) into "{folder}.new", then
// puts it in place of the old version and deletes the archive.
[[nodiscard]] Result<void> install_game(const AppHandle& app, const std::filesystem::path& zip_path,
                                        std::string_view game_name);

// Removes the game's folder (a link to a folder: the link alone); the folder name on success.
[[nodiscard]] Result<std::string> uninstall_game(const AppHandle& app, std::string_view game_name);

// Whether two paths name the same folder component by component: repeated separators, a
// trailing separator and inner "." components do not count, nor (on Windows, where "/" and "\"
// are one separator) the case of a drive letter; everything else byte for byte, so the case of
// a folder's name counts.
[[nodiscard]] bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace tovrel::games
